// The hash indexes of the block as the core walks them: each index's arrays
// with the number of records its chains link, and the guarded walks over
// them. The index functions are never told how long a chain array is, so on
// a damaged block only these guards keep a walk inside it.
#pragma once

#include <cstdint>

#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

struct HashIndex {
    uint16_t *buckets;
    uint16_t *chains;
    unsigned records;  // the chain array's length: valid record numbers are below it
    const char *name;  // for the log
};

inline HashIndex uid_index(DirectoryBlock *b) {
    return {b->uidBuckets, b->uidChains, PERDIR_SLOTS, "uid"};
}
inline HashIndex item_id_index(DirectoryBlock *b) {
    return {b->idBuckets, b->idChains, PERDIR_SLOTS, "item id"};
}
inline HashIndex phone_index(DirectoryBlock *b, unsigned k) {
    return {b->phoneBuckets[k], b->phoneChains[k], PERDIR_SLOTS, "phone"};
}
inline HashIndex spddial_index(DirectoryBlock *b) {
    return {b->spddialBuckets, b->spddialChains, SPDDIAL_SLOTS, "speed-dial"};
}

// Whether the chain of hash ends within the index's records, visiting none
// twice, so that adding to it or deleting from it stays inside the block.
// Logged when not.
bool chain_sound(DirectoryBlock *base, const HashIndex &index, unsigned hash);
// The first record of hash's chain that compare matches (compare takes a
// ChainWalk as context); kNone when none does or the chain is broken
// (logged).
uint16_t chain_search(DirectoryBlock *base, const HashIndex &index, unsigned hash,
                      IndexCompareFn compare, const void *key, int arg);
// Adds or deletes record on hash's chain when the chain is sound: true when
// done (or nothing was to do).
bool chain_add(DirectoryBlock *base, const HashIndex &index, uint16_t record, unsigned hash);
bool chain_delete(DirectoryBlock *base, const HashIndex &index, uint16_t record, unsigned hash);

inline unsigned text_hash(std::string_view text) {
    return hash_get_str_hash_value(text.data(), static_cast<int>(text.size()));
}

}  // namespace l4619::directory
