// Guarded walks over the block's hash chains.
#include "lib4619/directory/chain_guard.h"

#include <syslog.h>

namespace l4619::directory {

namespace {

// Matches nothing: walks a whole chain under the guard.
int compare_none(const void *, uint16_t record, int, void *walk) {
    // The search stops at a record that compares as 0, so a halt is reported as a match, while 1
    // sends the walk on to the end of the chain.
    return static_cast<ChainWalk *>(walk)->halts_at(record) ? 0 : 1;
}

void log_broken(const HashIndex &index, unsigned hash) {
    syslog(LOG_ERR, "directory: %s index broken at bucket %u\n", index.name,
           hash & (PERDIR_HASH_BUCKETS - 1));
}

}  // namespace

bool chain_sound(DirectoryBlock *base, const HashIndex &index, unsigned hash) {
    ChainWalk walk{base, index.records};
    // compare_none reads neither key nor argument, hence nullptr and 0. The result is dropped:
    // what the walk leaves in walk.broken is the answer.
    hash_search_entry(nullptr, hash, 0, &walk, compare_none, index.buckets, PERDIR_HASH_BUCKETS,
                      index.chains);
    if (walk.broken) log_broken(index, hash);
    return !walk.broken;
}

uint16_t chain_search(DirectoryBlock *base, const HashIndex &index, unsigned hash,
                      IndexCompareFn compare, const void *key, int arg) {
    ChainWalk walk{base, index.records};
    uint16_t found = hash_search_entry(key, hash, arg, &walk, compare, index.buckets,
                                       PERDIR_HASH_BUCKETS, index.chains);
    // This test must come before found is used. A halted walk also ends on a compare of 0, so
    // found may then be the record where it halted and not a match.
    if (walk.broken) {
        log_broken(index, hash);
        return kNone;
    }
    return found;
}

bool chain_add(DirectoryBlock *base, const HashIndex &index, uint16_t record, unsigned hash) {
    // The number is tested first because record becomes an index into the chain array. The whole
    // chain is then walked before hash_add_entry changes anything, so a refusal leaves the index
    // as it was.
    if (record >= index.records || !chain_sound(base, index, hash)) return false;
    hash_add_entry(record, hash, index.buckets, PERDIR_HASH_BUCKETS, index.chains);
    return true;
}

bool chain_delete(DirectoryBlock *base, const HashIndex &index, uint16_t record, unsigned hash) {
    if (record >= index.records || !chain_sound(base, index, hash)) return false;
    hash_delete_entry(record, hash, index.buckets, PERDIR_HASH_BUCKETS, index.chains);
    return true;
}

}  // namespace l4619::directory
