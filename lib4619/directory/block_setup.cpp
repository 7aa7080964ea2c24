// Setting up and clearing the directory block, and its lock pair.
#include <sys/sem.h>
#include <sys/shm.h>

#include <mutex>

#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/record_file.h"
#include "lib4619/directory/sync.h"
#include "lib4619/store/shstruct.h"

namespace l4619::directory {

namespace {

// This process's attachment of the block: the segment and where it is
// mapped. A block replaced since keeps its mapping: another thread may still
// be working in it, and a replacement happens once or twice in a process's
// life.
std::mutex attach_mutex;
int attached_id = -1;
void *attached_at = nullptr;

void *attached_block() {
    int id = shmget(GDIR_KEY, GDIR_SIZE, 0600);
    if (id < 0) return nullptr;
    std::lock_guard<std::mutex> lock(attach_mutex);
    if (id != attached_id) {
        void *at = shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void *>(-1)) return nullptr;
        attached_id = id;
        attached_at = at;
    }
    return attached_at;
}

}  // namespace

int gDir_getVarPointer(void **address, int *semid) {
    if (!address || !semid) return -1;
    void *block = attached_block();
    if (!block) return -1;
    int id = semget(GDIR_KEY, 1, 0666);
    if (id < 0 || sem_p(id, 0) != 0) return -1;
    *address = block;
    *semid = id;
    return 0;
}

int gDir_releaseVarPointer(void *, int *semid) {
    if (!semid) return -1;
    return sem_v(*semid, 0) == 0 ? 0 : -1;
}

void gDir_initContactBuffers(DirectoryBlock *base) {
    base->lastItemId = 0;
    base->reserved183300 = 0;
    base->markedCount = 0;
    base->lowestMarked = PERDIR_SLOTS;
    base->syncState = GDIR_SYNC_NONE;
    memset(base->slots, 0, sizeof base->slots);
    for (unsigned n = 0; n < PERDIR_SLOTS; ++n) base->slots[n].freeLink = n + 1;
    base->slots[PERDIR_SLOTS - 1].freeLink = kNone;
    base->firstFree = 0;
    hash_init_hash_table(base->uidBuckets, PERDIR_HASH_BUCKETS, base->uidChains, PERDIR_SLOTS);
    hash_init_hash_table(base->idBuckets, PERDIR_HASH_BUCKETS, base->idChains, PERDIR_SLOTS);
    for (unsigned k = 0; k < PERDIR_PHONES; ++k)
        hash_init_hash_table(base->phoneBuckets[k], PERDIR_HASH_BUCKETS, base->phoneChains[k],
                             PERDIR_SLOTS);
    for (unsigned list = 0; list < 2; ++list)
        sort_init_sorted_table(base->sorted[list], PERDIR_SLOTS, &base->sortedCount[list]);
    base->syncState = GDIR_SYNC_INDEXED;
}

void gDir_initSpddialBuffers(DirectoryBlock *base) {
    base->spddialCount = 1;
    base->spddialReady = 0;
    memset(base->spddial, 0, sizeof base->spddial);
    hash_init_hash_table(base->spddialBuckets, PERDIR_HASH_BUCKETS, base->spddialChains,
                         SPDDIAL_SLOTS);
    sort_init_sorted_table(base->spddialOrder, SPDDIAL_SLOTS, &base->spddialOrderCount);
    base->spddialReady = 1;
}

int gDir_initBuffers() {
    HeldDirectory block;
    if (!block) return -1;
    gDir_initContactBuffers(block.get());
    gDir_initSpddialBuffers(block.get());
    memset(&block->cache, 0, sizeof block->cache);
    memset(&block->keypad, 0, sizeof block->keypad);
    block->lastItemId = highest_item_id_in_file();
    // A load of an earlier block of this process has nothing left to do.
    end_load();
    return 0;
}

void gDir_remove_all_records(DirectoryBlock *base) {
    if (!base) return;
    gDir_initContactBuffers(base);
    gDir_initSpddialBuffers(base);
    memset(&base->cache, 0, sizeof base->cache);
    close_record_file();
    end_load();
    empty_record_file();
    base->syncState = GDIR_SYNC_IN_STEP;
    base->rewriteFile = 1;
}

}  // namespace l4619::directory
