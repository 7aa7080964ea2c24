// Look-ups by item id, phone number and name, and the walks over the two
// sorted orders.
#include "lib4619/directory/directory_ops.h"

namespace l4619::directory {

namespace {

// Accepts null so that the look-ups can clear the output before they check their arguments: a
// refused or failed look-up then leaves a zeroed record, not the caller's old data.
void zero(PerdirRecord *dst) {
    if (dst) memset(dst, 0, sizeof *dst);
}

// A key record holding the names given (63 characters each; NULL is empty).
PerdirRecord name_key(const char *first, const char *last, const char *nickname,
                      const char *company) {
    // Starts zeroed, so every field other than the four names is 0 or empty when the key reaches a
    // compare callback.
    PerdirRecord key{};
    set_text(key.firstName, view(first));
    set_text(key.lastName, view(last));
    set_text(key.nickname, view(nickname));
    set_text(key.company, view(company));
    return key;
}

bool same(std::string_view a, std::string_view b) {
    return casecmp(a, b) == 0;
}

}  // namespace

// Returns 1 or 0, unlike the look-ups below that return the item id of the contact found.
int get_info_by_item_id(DirectoryBlock *base, uint32_t itemId, PerdirRecord *dst) {
    zero(dst);
    uint16_t slot;
    if (!dst || !perdir_do_search_by_id(base, itemId, &slot)) return 0;
    copy_out(base->slots[slot], dst);
    return 1;
}

// phone picks which of a contact's numbers is searched, from 0 to PERDIR_PHONES - 1. A null or
// empty number is refused before the search, so it never finds a contact that lacks a number.
uint32_t get_info_by_phone(DirectoryBlock *base, int phone, const char *number, PerdirRecord *dst) {
    zero(dst);
    if (phone < 0 || phone >= PERDIR_PHONES || !number || !*number || !dst) return 0;
    uint16_t slot = search_by_phone(base, static_cast<unsigned>(phone), number);
    if (slot == kNone) return 0;
    copy_out(base->slots[slot], dst);
    return base->slots[slot].itemId;
}

// Needs a first or a last name; a nickname or company alone gives 0. When several contacts carry
// the same names, the last one in sorted order is returned.
uint32_t get_info_by_name(DirectoryBlock *base, const char *first, const char *last,
                          const char *nickname, const char *company, PerdirRecord *dst) {
    zero(dst);
    if (!first && !last && !nickname && !company && !dst) return 0;
    PerdirRecord key = name_key(first, last, nickname, company);
    if (!key.firstName[0] && !key.lastName[0]) return 0;
    unsigned count = sorted_count(base, 0);
    int position = -1;
    sort_search_entry(&key, 0, base, perdir_compare_firstlast_name, base->sorted[0],
                      static_cast<uint16_t>(count), &position);
    uint32_t found = 0;
    // The search gives the start of the run of equal entries, or the insertion point when there is
    // none, where the first compare ends the loop. With 5 entries and a run at 2 and 3, the walk
    // looks at 2 and 3 and stops at 4. A position of -1 starts at count, so nothing is read.
    for (unsigned pos = position < 0 ? count : static_cast<unsigned>(position); pos < count;
         ++pos) {
        uint16_t slot = base->sorted[0][pos];
        if (perdir_compare_firstlast_name(&key, slot, 0, base) != 0) break;
        const PerdirRecord *c = contact_at(base, slot);
        // A compare result of 0 is not enough: both names must also match separately, letter case
        // ignored. An entry that fails is skipped rather than ending the walk, since a later one
        // in the run may still match.
        if (!c || !same(view(c->firstName), view(key.firstName)) ||
            !same(view(c->lastName), view(key.lastName)))
            continue;
        // No break here: a later match overwrites this one, in dst and in found alike, so the two
        // stay in step.
        copy_out(*c, dst);
        found = c->itemId;
    }
    return found;
}

uint32_t get_sorted_item(DirectoryBlock *base, int position, int order, PerdirRecord *dst) {
    zero(dst);
    if (!dst || order < 0 || order > 1 || position < 0) return 0;
    uint16_t slot =
        sorted_slot(base, static_cast<unsigned>(order), static_cast<unsigned>(position));
    if (slot == kNone) return 0;
    copy_out(base->slots[slot], dst);
    return base->slots[slot].itemId;
}

int get_count_sorted_item(DirectoryBlock *base, int order) {
    if (order < 0 || order > 1) return 0;
    return static_cast<int>(sorted_count(base, static_cast<unsigned>(order)));
}

// An empty key field matches anything, so an all-empty key matches every contact. A field that is
// given must match whole: "lee" matches "Lee" but not "Leeds".
int perdir_partial_match(const PerdirRecord &contact, const PerdirRecord &key) {
    auto matches = [](std::string_view want, std::string_view have) {
        return want.empty() || same(want, have);
    };
    return matches(view(key.firstName), view(contact.firstName)) &&
           matches(view(key.lastName), view(contact.lastName)) &&
           matches(view(key.nickname), view(contact.nickname)) &&
           matches(view(key.company), view(contact.company));
}

// Tests every entry of the chosen order, because a key without a first or last name has no single
// place in it. The callback gets a copy of the contact and its position in that order, and ends
// the walk by returning 0.
void search_by_names(DirectoryBlock *base, const char *first, const char *last,
                     const char *nickname, const char *company, int order, void *user1, void *user2,
                     PerdirNameSearchFn callback) {
    if (order < 0 || order > 1 || !callback) return;
    PerdirRecord key = name_key(first, last, nickname, company);
    auto list = static_cast<unsigned>(order);
    // Read once before the walk, so a callback that adds or removes contacts would shift entries
    // under pos.
    unsigned count = sorted_count(base, list);
    for (unsigned pos = 0; pos < count; ++pos) {
        uint16_t slot = sorted_slot(base, list, pos);
        if (slot == kNone || !perdir_partial_match(base->slots[slot], key)) continue;
        PerdirRecord contact;
        copy_out(base->slots[slot], &contact);
        if (!callback(&key, static_cast<int>(pos), &contact, user1, user2)) return;
    }
}

}  // namespace l4619::directory
