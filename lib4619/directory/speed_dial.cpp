// Binding and unbinding speed dials: the table entry, the index by contact
// and phone, the ascending order list and the contact's own speed-dial byte
// are changed together.
#include <syslog.h>

#include "lib4619/directory/chain_guard.h"
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

unsigned spddial_hash_perdir_phone(uint32_t itemId, unsigned phone) {
    return itemId + 128u * phone;
}

bool order_sound(DirectoryBlock *base) {
    if (base->spddialOrderCount <= SPDDIAL_SLOTS) return true;
    syslog(LOG_ERR, "directory: speed-dial order list broken: %u entries\n",
           static_cast<unsigned>(base->spddialOrderCount));
    return false;
}

void order_add(DirectoryBlock *base, uint16_t n) {
    if (!order_sound(base) || base->spddialOrderCount >= SPDDIAL_SLOTS) return;
    sort_add_entry(n, &n, 0, base, spddial_compare_seq_number, base->spddialOrder,
                   &base->spddialOrderCount);
}

void order_delete(DirectoryBlock *base, uint16_t n) {
    if (!order_sound(base)) return;
    sort_delete_entry(n, &n, 0, base, spddial_compare_seq_number, base->spddialOrder,
                      &base->spddialOrderCount);
}

// The slot of the contact that itemId names, kNone when there is none.
uint16_t slot_of(DirectoryBlock *base, uint32_t itemId) {
    uint16_t slot;
    return perdir_do_search_by_id(base, itemId, &slot) ? slot : kNone;
}

}  // namespace

void perdir_update_spddial_opt(DirectoryBlock *base, unsigned slot, unsigned phone, unsigned n,
                               int mark) {
    if (!base || slot >= PERDIR_SLOTS || phone >= PERDIR_PHONES) return;
    base->slots[slot].spddial[phone] = static_cast<uint8_t>(n);
    if (mark) perdir_mark_for_flash_write(base, slot);
}

int spddial_new_entry(DirectoryBlock *base, unsigned n, uint32_t itemId, unsigned phone, int mark) {
    if (!base || n < 1 || n >= SPDDIAL_SLOTS || !base->spddialReady || phone >= PERDIR_PHONES)
        return 0;
    // Speed dial 1 is reserved and never bound to a contact: a contact that
    // took it could never give it up again, since 1 is never unbound.
    if (n == 1 && itemId != 0) return 0;
    uint16_t slot = kNone;
    if (n != 1 && (slot = slot_of(base, itemId)) == kNone) return 0;

    SpeedDialSlot &entry = base->spddial[n];
    if (spddial_bound(base, n)) {
        if (n == 1) return 1;  // the reserved binding is there already
        if (entry.itemId == itemId && entry.phone == phone && base->slots[slot].spddial[phone] == n)
            return 1;
        spddial_remove_entry(base, n, 1);
    }
    if (slot != kNone) {
        unsigned former = base->slots[slot].spddial[phone];
        if (former != 0) spddial_remove_entry(base, former, 1);
    }
    if (!chain_add(base, spddial_index(base), static_cast<uint16_t>(n),
                   spddial_hash_perdir_phone(itemId, phone)))
        return 0;
    entry.itemId = itemId;
    entry.phone = static_cast<uint16_t>(phone);
    entry.slot = static_cast<uint16_t>(n);
    order_add(base, static_cast<uint16_t>(n));
    if (slot != kNone) perdir_update_spddial_opt(base, slot, phone, n, mark);
    ++base->spddialCount;
    return 1;
}

int spddial_remove_entry(DirectoryBlock *base, unsigned n, int updateContact) {
    if (!base || n < 2 || n >= SPDDIAL_SLOTS || !base->spddialReady || !spddial_bound(base, n))
        return 0;
    SpeedDialSlot &entry = base->spddial[n];
    if (updateContact) {
        uint16_t slot = slot_of(base, entry.itemId);
        if (slot != kNone && entry.phone < PERDIR_PHONES &&
            base->slots[slot].spddial[entry.phone] == n)
            perdir_update_spddial_opt(base, slot, entry.phone, 0, 1);
    }
    chain_delete(base, spddial_index(base), static_cast<uint16_t>(n),
                 spddial_hash_perdir_phone(entry.itemId, entry.phone));
    order_delete(base, static_cast<uint16_t>(n));
    memset(&entry, 0, sizeof entry);
    --base->spddialCount;
    return 1;
}

}  // namespace l4619::directory
