// Index upkeep for contacts: the uid, item-id and phone hash indexes and the
// two sorted lists, and the look-ups through them.
#include <syslog.h>

#include "lib4619/directory/chain_guard.h"
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

// Adding to a list and deleting from it must both take their order from here. A binary search
// under the other order would look in the wrong place.
IndexCompareFn list_compare(unsigned list) {
    return list == 0 ? perdir_compare_firstlast_name : perdir_compare_lastfirst_name;
}

// The count of a sorted list when it fits its array; a larger one would
// send the binary search and the shifts beyond it.
bool list_sound(DirectoryBlock *base, unsigned list) {
    // A count equal to PERDIR_SLOTS is a full list and still sound, so a caller that wants to add
    // has to test for room itself.
    if (base->sortedCount[list] <= PERDIR_SLOTS) return true;
    syslog(LOG_ERR, "directory: sorted list %u broken: %u entries\n", list,
           static_cast<unsigned>(base->sortedCount[list]));
    return false;
}

// The id is its own hash. Adding, deleting and searching all take it from here, since a contact
// put on one chain and looked for on another would not be found.
unsigned id_hash(uint32_t id) {
    return id;
}

}  // namespace

// The number is read from the slot, so it must be stored there before this call. An empty number
// is never indexed, which lets contacts without one stay off the chains.
void perdir_add_to_hash_table(DirectoryBlock *base, unsigned slot, unsigned phone) {
    if (!base || slot >= PERDIR_SLOTS || phone >= PERDIR_PHONES) return;
    std::string_view number = view(base->slots[slot].phone[phone]);
    if (number.empty()) return;
    chain_add(base, phone_index(base, phone), static_cast<uint16_t>(slot), text_hash(number));
}

// The chain is found by hashing the number the slot holds now. Call this before the number is
// overwritten; afterwards the hash would lead to another chain and leave the old link behind.
void perdir_remove_from_hash_table(DirectoryBlock *base, unsigned slot, unsigned phone) {
    if (!base || slot >= PERDIR_SLOTS || phone >= PERDIR_PHONES) return;
    std::string_view number = view(base->slots[slot].phone[phone]);
    if (number.empty()) return;
    chain_delete(base, phone_index(base, phone), static_cast<uint16_t>(slot), text_hash(number));
}

void perdir_add_to_sort_list(DirectoryBlock *base, unsigned slot, unsigned list) {
    if (!base || slot >= PERDIR_SLOTS || list > 1 || !list_sound(base, list)) return;
    // list_sound lets a full list pass, so this second test is what keeps the insertion from
    // shifting the last entry out of the array.
    if (base->sortedCount[list] >= PERDIR_SLOTS) return;  // full: no room to shift into
    sort_add_entry(static_cast<uint16_t>(slot), &base->slots[slot], 0, base, list_compare(list),
                   base->sorted[list], &base->sortedCount[list]);
}

void perdir_remove_from_sort_list(DirectoryBlock *base, unsigned slot, unsigned list) {
    if (!base || slot >= PERDIR_SLOTS || list > 1 || !list_sound(base, list)) return;
    // The slot's present names are the search key, so they must still be those the contact was
    // sorted under. Change them only after it has left both lists.
    sort_delete_entry(static_cast<uint16_t>(slot), &base->slots[slot], 0, base, list_compare(list),
                      base->sorted[list], &base->sortedCount[list]);
}

// Checks the chains and lists that index_contact would touch, without changing them.
// perdir_new_entry asks this first because change_indexes ignores failures: a contact refused
// halfway would be left in some indexes and missing from others.
bool indexes_sound_for(DirectoryBlock *base, const PerdirRecord &c) {
    std::string_view uid = view(c.uid);
    if (!uid.empty() && !chain_sound(base, uid_index(base), text_hash(uid))) return false;
    if (!chain_sound(base, item_id_index(base), id_hash(c.itemId))) return false;
    for (unsigned k = 0; k < PERDIR_PHONES; ++k) {
        std::string_view number = view(c.phone[k]);
        if (!number.empty() && !chain_sound(base, phone_index(base, k), text_hash(number)))
            return false;
    }
    return list_sound(base, 0) && list_sound(base, 1);
}

namespace {

// Puts a stored contact into each of its indexes, or takes it out of them.
void change_indexes(DirectoryBlock *base, unsigned slot, bool add) {
    if (slot >= PERDIR_SLOTS) return;
    const PerdirRecord &c = base->slots[slot];
    auto record = static_cast<uint16_t>(slot);
    // One routine serves both directions, so a contact is taken out under the same keys it was put
    // in with. That holds only while its uid, id, numbers and names are unchanged in between.
    auto chain = add ? chain_add : chain_delete;
    std::string_view uid = view(c.uid);
    if (!uid.empty()) chain(base, uid_index(base), record, text_hash(uid));
    chain(base, item_id_index(base), record, id_hash(c.itemId));
    for (unsigned k = 0; k < PERDIR_PHONES; ++k)
        (add ? perdir_add_to_hash_table : perdir_remove_from_hash_table)(base, slot, k);
    for (unsigned list = 0; list < 2; ++list)
        (add ? perdir_add_to_sort_list : perdir_remove_from_sort_list)(base, slot, list);
}

}  // namespace

void index_contact(DirectoryBlock *base, unsigned slot) {
    change_indexes(base, slot, true);
}

// Must run while the contact still has its item id, which is the key of one of the chains.
// perdir_remove_entry clears the id only after this call.
void unindex_contact(DirectoryBlock *base, unsigned slot) {
    change_indexes(base, slot, false);
}

int perdir_do_search_by_id(DirectoryBlock *base, uint32_t itemId, uint16_t *slot) {
    // Set before the first return, so the caller's slot is defined on failure too. find in
    // contact_ops.cpp passes an uninitialised variable and relies on that.
    if (slot) *slot = kNone;
    if (!base || itemId == 0) return 0;
    uint16_t found = chain_search(base, item_id_index(base), id_hash(itemId),
                                  perdir_compare_item_id, &itemId, 0);
    // The range test covers a failed search, whose kNone must lie outside the slots, and it has to
    // come before found is used as an index.
    if (found >= PERDIR_SLOTS || base->slots[found].itemId != itemId) return 0;
    if (slot) *slot = found;
    return 1;
}

int perdir_do_search_by_uuid(DirectoryBlock *base, std::string_view uid, uint16_t *slot) {
    if (slot) *slot = kNone;
    if (!base || uid.empty()) return 0;
    uint16_t found =
        chain_search(base, uid_index(base), text_hash(uid), perdir_compare_uuid_str, &uid, 0);
    // A deleted contact keeps its texts until its slot is reused, but it has
    // left every index: only a contact in use can be found.
    if (found >= PERDIR_SLOTS || base->slots[found].itemId == 0) return 0;
    if (slot) *slot = found;
    return 1;
}

// The match is byte for byte and within one phone position: "555-0100" doesn't find "5550100", nor
// a number stored under another position.
uint16_t search_by_phone(DirectoryBlock *base, unsigned phone, std::string_view number) {
    if (!base || phone >= PERDIR_PHONES || number.empty()) return kNone;
    uint16_t found = chain_search(base, phone_index(base, phone), text_hash(number),
                                  perdir_compare_phone_str, &number, static_cast<int>(phone));
    if (found >= PERDIR_SLOTS || base->slots[found].itemId == 0) return kNone;
    return found;
}

unsigned sorted_count(DirectoryBlock *base, unsigned list) {
    // A broken list counts as empty, so loops over it end at once and sorted_slot answers kNone
    // for every position.
    if (!base || list > 1 || !list_sound(base, list)) return 0;
    return base->sortedCount[list];
}

uint16_t sorted_slot(DirectoryBlock *base, unsigned list, unsigned position) {
    if (position >= sorted_count(base, list)) return kNone;
    uint16_t slot = base->sorted[list][position];
    // kNone here can also mean an entry without a contact in the middle of the list. A caller
    // going through the positions should skip it and go on, as perdir_find_duplicate_name does.
    return contact_at(base, slot) ? slot : kNone;
}

}  // namespace l4619::directory
