// Contact slots: the free list, item ids and the marks that send a slot's
// line to the record file.
#include <syslog.h>

#include "lib4619/device/timeofday.h"
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

// Zeroes a slot but for a pending write of its line: the line of a slot that
// changes hands must still be rewritten, with whatever the slot then holds,
// and the marked count stays in step with the marks.
void clear_slot(PerdirRecord &slot) {
    uint16_t mark = slot.flags & PERDIR_FLAG_MARKED;
    memset(&slot, 0, sizeof slot);
    slot.flags = mark;
}

}  // namespace

uint32_t perdir_alloc_item_id(DirectoryBlock *base) {
    if (!base) return 0;
    uint32_t id = base->lastItemId;
    // At most 256 ids are in use, so this ends within 257 steps.
    for (int tries = 0; tries <= PERDIR_SLOTS; ++tries) {
        if (++id == 0) id = 1;
        uint16_t slot;
        if (!perdir_do_search_by_id(base, id, &slot)) break;
    }
    base->lastItemId = id;
    return id;
}

unsigned perdir_alloc_entry(DirectoryBlock *base) {
    unsigned slot = base->firstFree;
    if (slot >= PERDIR_SLOTS) return slot;
    PerdirRecord &rec = base->slots[slot];
    // A free list that leads into a contact (or a deleted one waiting for its
    // line) is damaged: taking the slot would destroy what it holds.
    if (rec.itemId != 0 || (rec.flags & PERDIR_FLAG_DELETED)) {
        syslog(LOG_ERR, "directory: free slot list broken at slot %u\n", slot);
        return PERDIR_SLOTS;
    }
    base->firstFree = static_cast<uint16_t>(rec.freeLink);
    clear_slot(rec);
    return slot;
}

void perdir_free_entry(DirectoryBlock *base, unsigned slot) {
    if (slot >= PERDIR_SLOTS) return;
    PerdirRecord &rec = base->slots[slot];
    clear_slot(rec);
    rec.freeLink = base->firstFree;
    base->firstFree = static_cast<uint16_t>(slot);
}

void perdir_set_modified_time(DirectoryBlock *base, unsigned slot) {
    if (slot >= PERDIR_SLOTS) return;
    PerdirRecord &rec = base->slots[slot];
    rec.flags |= PERDIR_FLAG_MODIFIED;
    rec.modTime = static_cast<uint32_t>(lib_getCurrTimeAndDate(nullptr));
}

void perdir_mark_for_flash_write(DirectoryBlock *base, unsigned slot) {
    if (slot >= PERDIR_SLOTS) return;
    PerdirRecord &rec = base->slots[slot];
    if (rec.flags & PERDIR_FLAG_MARKED) return;
    rec.flags |= PERDIR_FLAG_MARKED;
    ++base->markedCount;
    if (slot < base->lowestMarked) base->lowestMarked = static_cast<uint16_t>(slot);
}

}  // namespace l4619::directory
