// The exported operations on the directory block as a whole: creating it,
// the keypad chart, deleting everything, the record file task, the flush and
// the task's state.
#include <syslog.h>

#include <atomic>

#include "lib4619/device/porting.h"
#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_ops.h"
#include "lib4619/directory/locked.h"
#include "lib4619/directory/record_file.h"
#include "lib4619/directory/sync.h"

using namespace l4619::directory;

namespace {

// Waiting for another process's load takes at most this many 50 ms steps.
constexpr int kLoadWaitSteps = 400;

// Recreating the block keeps the task: it serves whatever block the key now
// names, and two tasks in one process would share one load.
std::atomic<bool> task_started{false};

void *gDir_syncPerDir(void *) {
    if (!ensure_line_buffer()) return nullptr;
    int ticks = kIdleTicks;
    for (;;) {
        NU_Sleep(ticks);
        HeldDirectory block;
        while (!block) {
            NU_Sleep(kIdleTicks);
            block.acquire();
        }
        ticks = indexed(block.get()) ? gDir_sync_step(block.get()) : kIdleTicks;
    }
}

void start_task() {
    if (task_started.exchange(true)) return;
    if (!SpawnTask("PerDirSyncData", gDir_syncPerDir, 10240, 4, 1)) task_started = false;
}

}  // namespace

namespace l4619::directory {

bool hold_loaded(HeldDirectory &block, const char *why) {
    for (int waited = 0; !finish_load(block.get()); ++waited) {
        if (waited == kLoadWaitSteps) {
            syslog(LOG_WARNING, "directory: still being loaded by another process: %s\n", why);
            return false;
        }
        block.release();
        NU_Sleep(5);
        if (!block.acquire()) return false;
    }
    return true;
}

}  // namespace l4619::directory

extern "C" {

int gDir_initVarStruct(int initialise) noexcept {
    int created = kDirBlock.recreate();
    if (created == 1 && initialise) {
        gDir_initBuffers();
        start_task();
    }
    return created;
}

int gDir_update_keypad_chart(const char *keys[12]) noexcept {
    HeldDirectory block;
    if (!block) return block.result();
    update_keypad_chart(block.get(), keys);
    return block.release();
}

int gDir_delete_all(void) noexcept {
    HeldDirectory block;
    if (!block) return block.result();
    gDir_remove_all_records(block.get());
    return block.release();
}

int perdir_flush_to_flash(void) noexcept {
    HeldDirectory block;
    if (!block) return block.result();
    if (!indexed(block.get())) return block.release();
    if (!hold_loaded(block, "not flushed")) return block ? block.release() : block.result();
    flush_locked(block.get());
    return block.release();
}

int gDir_get_status(void) noexcept {
    HeldDirectory block;
    if (!block) return 0;
    return block->syncState;
}

}  // extern "C"
