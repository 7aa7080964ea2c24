// Adding a contact and changing one field by field.
#include "lib4619/directory/directory_ops.h"

namespace l4619::directory {

namespace {

// The phone comes in as a signed int, so negatives are ruled out here before callers cast it to
// unsigned.
bool valid_phone(int phone) {
    return phone >= 0 && phone < PERDIR_PHONES;
}

// The slot of the contact itemId names, or kNone.
uint16_t find(DirectoryBlock *base, uint32_t itemId) {
    uint16_t slot;
    // The search also answers 0 for a null block, so callers that stop on kNone need no test of
    // base of their own.
    return perdir_do_search_by_id(base, itemId, &slot) ? slot : kNone;
}

// Whether text, as a field of N bytes would store it, differs from field.
template <size_t N>
bool differs(const char (&field)[N], std::string_view text) {
    // The text is cut to N - 1 bytes first. For a field of 4 bytes holding "abc", the text
    // "abcdef" is no change; uncut, it would count as one on every call.
    return text.substr(0, N - 1) != view(field);
}

template <size_t N>
void store_repaired(char (&field)[N], std::string_view text) {
    set_text(field, text);
    // The check runs on the stored field and not on the incoming text, because cutting a text to
    // fit may split a UTF-8 character at its end.
    perdir_check_valid_utf_8(field);
}

void changed(DirectoryBlock *base, unsigned slot) {
    perdir_set_modified_time(base, slot);
    perdir_mark_for_flash_write(base, slot);
}

}  // namespace

unsigned fallback_phone(const PerdirRecord &c, unsigned phone) {
    // Lower positions are tried first, from phone - 1 down to 0, then the higher ones upwards.
    // With numbers at 0 and 3, phone 2 falls back to 0, though 3 is closer. The position itself is
    // not tested and is returned when no other has a number.
    for (unsigned k = phone; k-- > 0;)
        if (c.phone[k][0] != '\0') return k;
    for (unsigned k = phone + 1; k < PERDIR_PHONES; ++k)
        if (c.phone[k][0] != '\0') return k;
    return phone;
}

uint32_t add_entry(DirectoryBlock *base, PerdirRecord *rec) {
    // Item id 0 has a new one allocated, line -1 says the record came from no line of the file,
    // and the final 1 marks it as fresh, so it is timed and set to be written.
    return perdir_new_entry(base, 0, -1, rec, 1);
}

int update_personal_name(DirectoryBlock *base, uint32_t itemId, const char *first, const char *last,
                         const char *nickname, const char *company) {
    if (itemId == 0 || !first || !last || !nickname || !company) return 0;
    // An empty text clears its field, but not all four at once: a contact needs some name to be
    // sorted by.
    if (!*first && !*last && !*nickname && !*company) return 0;
    uint16_t slot = find(base, itemId);
    if (slot == kNone) return 0;
    PerdirRecord &c = base->slots[slot];
    if (!differs(c.firstName, first) && !differs(c.lastName, last) &&
        !differs(c.nickname, nickname) && !differs(c.company, company))
        return 1;
    // Both lists order contacts by the names in the slot, so the contact leaves them under the old
    // names and returns under the new ones. Overwriting first would make the removal search for
    // the wrong place.
    perdir_remove_from_sort_list(base, slot, 0);
    perdir_remove_from_sort_list(base, slot, 1);
    store_repaired(c.firstName, first);
    store_repaired(c.lastName, last);
    store_repaired(c.nickname, nickname);
    store_repaired(c.company, company);
    perdir_add_to_sort_list(base, slot, 0);
    perdir_add_to_sort_list(base, slot, 1);
    invalidate_search_cache(base);
    changed(base, slot);
    return 1;
}

int update_phone_number(DirectoryBlock *base, uint32_t itemId, const char *number, int phone) {
    if (itemId == 0 || !number || !valid_phone(phone)) return 0;
    uint16_t slot = find(base, itemId);
    if (slot == kNone) return 0;
    PerdirRecord &c = base->slots[slot];
    auto k = static_cast<unsigned>(phone);
    if (!differs(c.phone[k], number)) return 1;
    bool clearing = *number == '\0';
    // A speed dial can't stay bound to a phone without a number, so its entry goes before the
    // number does. Replacing one number with another keeps the binding.
    if (clearing && c.spddial[k] != 0) {
        spddial_remove_entry(base, c.spddial[k], 0);
        c.spddial[k] = 0;
    }
    // The old number must still be in the slot here, as its hash picks the chain. The later add
    // hashes the text as stored and does nothing when it is empty.
    perdir_remove_from_hash_table(base, slot, k);
    set_text(c.phone[k], number);
    if (clearing && c.defaultPhone == k)
        c.defaultPhone = static_cast<uint16_t>(fallback_phone(c, k));
    perdir_add_to_hash_table(base, slot, k);
    changed(base, slot);
    return 1;
}

namespace {

// Points the default or the display phone at phone: there when it has a
// number, else at the nearest one that has. The default phone is stored in
// the record file, so its change is timed and marked; the display phone's
// is not.
int point_phone(DirectoryBlock *base, uint32_t itemId, int phone, uint16_t PerdirRecord::*which,
                bool stored) {
    if (itemId == 0 || !valid_phone(phone)) return 0;
    uint16_t slot = find(base, itemId);
    if (slot == kNone) return 0;
    PerdirRecord &c = base->slots[slot];
    auto k = static_cast<unsigned>(phone);
    bool empty = c.phone[k][0] == '\0';
    // Already pointing there is success without a write. If that phone is empty the work goes on,
    // to move the pointer to one with a number.
    if (k == c.*which && !empty) return 1;
    c.*which = static_cast<uint16_t>(empty ? fallback_phone(c, k) : k);
    if (stored) changed(base, slot);
    return 1;
}

}  // namespace

int update_default_phone(DirectoryBlock *base, uint32_t itemId, int phone) {
    return point_phone(base, itemId, phone, &PerdirRecord::defaultPhone, true);
}

int update_display_phone(DirectoryBlock *base, uint32_t itemId, int phone) {
    return point_phone(base, itemId, phone, &PerdirRecord::displayPhone, false);
}

int update_street_addr(DirectoryBlock *base, uint32_t itemId, const char *street, const char *city,
                       const char *state, const char *postalCode, const char *country) {
    if (itemId == 0) return 0;
    uint16_t slot = find(base, itemId);
    if (slot == kNone) return 0;
    PerdirRecord &c = base->slots[slot];
    // No comparison comes first, unlike in the other updates: a call that finds the contact always
    // sets a new time and marks the slot. An empty text clears its field, where a merge would keep
    // the stored one.
    store_repaired(c.street, view(street));
    store_repaired(c.city, view(city));
    store_repaired(c.state, view(state));
    store_repaired(c.postalCode, view(postalCode));
    store_repaired(c.country, view(country));
    changed(base, slot);
    return 1;
}

namespace {

// The member pointer carries the field's size N, so cutting and comparing fit whichever field is
// given. Use it only for fields that no index or sorted list keys on, since it does no upkeep of
// them.
template <size_t N>
int update_text(DirectoryBlock *base, uint32_t itemId, const char *text,
                char (PerdirRecord::*member)[N]) {
    if (itemId == 0 || !text) return 0;
    uint16_t slot = find(base, itemId);
    if (slot == kNone) return 0;
    char(&field)[N] = base->slots[slot].*member;
    if (!differs(field, text)) return 1;
    store_repaired(field, text);
    changed(base, slot);
    return 1;
}

}  // namespace

int update_email(DirectoryBlock *base, uint32_t itemId, const char *text) {
    return update_text(base, itemId, text, &PerdirRecord::email);
}

int update_im(DirectoryBlock *base, uint32_t itemId, const char *text) {
    return update_text(base, itemId, text, &PerdirRecord::im);
}

}  // namespace l4619::directory
