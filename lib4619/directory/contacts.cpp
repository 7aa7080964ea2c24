// Adding, merging and removing contacts.
#include "lib4619/directory/chain_guard.h"
#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

constexpr int kUidTries = 8;

// Gives the slot's contact a uid of its own. A generated uid differs from
// another only in a few random digits within one second; one that is taken
// already would make the next load merge two contacts into one.
void generate_uid(DirectoryBlock *base, PerdirRecord &c) {
    for (int i = 0; i < kUidTries; ++i) {
        get_uuid_str(c.uid, sizeof c.uid);
        if (!perdir_do_search_by_uuid(base, view(c.uid), nullptr)) return;
    }
}

// Replaces a text field that an index keys on: out of the index under the
// old text, in under the new.
template <size_t N>
bool replace_indexed(DirectoryBlock *base, const HashIndex &index, uint16_t slot, char (&field)[N],
                     std::string_view text) {
    std::string_view old = view(field);
    if (!old.empty() && !chain_delete(base, index, slot, text_hash(old))) return false;
    set_text(field, text);
    if (!text.empty()) chain_add(base, index, slot, text_hash(view(field)));
    return true;
}

// Copies each non-empty incoming text over the stored one; whether any was.
template <size_t N>
bool copy_given(char (&stored)[N], const char (&incoming)[N]) {
    std::string_view text = view(incoming);
    if (text.empty()) return false;
    set_text(stored, text);
    return true;
}

bool names_differ(const PerdirRecord &stored, const PerdirRecord &in) {
    auto differs = [](std::string_view given, std::string_view have) {
        return !given.empty() && given != have;
    };
    return differs(view(in.firstName), view(stored.firstName)) ||
           differs(view(in.lastName), view(stored.lastName)) ||
           differs(view(in.nickname), view(stored.nickname)) ||
           differs(view(in.company), view(stored.company));
}

bool has_names(std::string_view a, std::string_view b) {
    return !a.empty() || !b.empty();
}

// Whether two records name the same person, letter case ignored: by first
// and last names when either has one, else by nickname, else by company.
bool same_names(const PerdirRecord &key, const PerdirRecord &c) {
    auto eq = [](std::string_view a, std::string_view b) { return casecmp(a, b) == 0; };
    if (has_names(view(key.firstName), view(key.lastName)) ||
        has_names(view(c.firstName), view(c.lastName)))
        return eq(view(key.firstName), view(c.firstName)) &&
               eq(view(key.lastName), view(c.lastName));
    if (key.nickname[0] || c.nickname[0]) return eq(view(key.nickname), view(c.nickname));
    if (key.company[0] || c.company[0]) return eq(view(key.company), view(c.company));
    return false;
}

}  // namespace

uint32_t perdir_new_entry(DirectoryBlock *base, uint32_t itemId, int line, PerdirRecord *rec,
                          int fresh) {
    if (!base || !rec || !perdir_validate_entry(rec)) return 0;
    unsigned slot = perdir_alloc_entry(base);
    if (slot >= PERDIR_SLOTS) return 0;
    auto give_back = [&] { perdir_free_entry(base, slot); };

    uint16_t existing;
    if ((itemId != 0 && perdir_do_search_by_id(base, itemId, &existing)) ||
        perdir_do_search_by_uuid(base, view(rec->uid), &existing)) {
        give_back();
        perdir_merge_records(base, existing, rec);
        if (line >= 0 && line < PERDIR_SLOTS) perdir_mark_for_flash_write(base, line);
        return base->slots[existing].itemId;
    }
    if (base->sortedCount[0] >= PERDIR_MAX_CONTACTS) {
        give_back();
        return 0;
    }

    if (itemId == 0)
        itemId = perdir_alloc_item_id(base);
    else if (itemId > base->lastItemId)
        base->lastItemId = itemId;

    PerdirRecord &c = base->slots[slot];
    uint16_t mark = c.flags & PERDIR_FLAG_MARKED;  // a pending write of this slot's line
    memcpy(&c, rec, sizeof c);
    c.flags = static_cast<uint16_t>((c.flags & ~PERDIR_FLAG_MARKED) | mark);
    memset(c.spddial, 0, sizeof c.spddial);
    c.itemId = itemId;
    if (c.uid[0] == '\0') generate_uid(base, c);
    if (!indexes_sound_for(base, c)) {
        give_back();
        return 0;
    }

    if (fresh) {
        c.flags &= PERDIR_FLAG_MARKED;
        c.reserved712 = 0;
        c.modTime = 0;
    }
    // A default phone beyond the four would send every reader past the
    // record's phones; a record from a damaged file is made valid too.
    if (c.defaultPhone >= PERDIR_PHONES)
        c.defaultPhone = static_cast<uint16_t>(perdir_get_valid_phone_type(&c));
    c.displayPhone = c.defaultPhone;

    index_contact(base, slot);
    if (fresh) {
        perdir_set_modified_time(base, slot);
        perdir_mark_for_flash_write(base, slot);
    }
    if (line >= 0 && line != static_cast<int>(slot)) {
        perdir_mark_for_flash_write(base, slot);
        if (line < PERDIR_SLOTS) perdir_mark_for_flash_write(base, line);
    }
    invalidate_search_cache(base);
    return c.itemId;
}

int perdir_merge_records(DirectoryBlock *base, unsigned slot, const PerdirRecord *in) {
    if (!base || !in || slot >= PERDIR_SLOTS) return 0;
    PerdirRecord &c = base->slots[slot];
    auto record = static_cast<uint16_t>(slot);
    bool changed = false;

    std::string_view uid = view(in->uid);
    if (!uid.empty() && casecmp(uid, view(c.uid)) != 0 &&
        replace_indexed(base, uid_index(base), record, c.uid, uid))
        changed = true;

    if (names_differ(c, *in)) {
        perdir_remove_from_sort_list(base, slot, 0);
        perdir_remove_from_sort_list(base, slot, 1);
        copy_given(c.firstName, in->firstName);
        copy_given(c.lastName, in->lastName);
        copy_given(c.nickname, in->nickname);
        copy_given(c.company, in->company);
        perdir_add_to_sort_list(base, slot, 0);
        perdir_add_to_sort_list(base, slot, 1);
        changed = true;
    }

    for (unsigned k = 0; k < PERDIR_PHONES; ++k) {
        std::string_view number = view(in->phone[k]);
        if (number.empty() || number == view(c.phone[k])) continue;
        if (replace_indexed(base, phone_index(base, k), record, c.phone[k], number)) changed = true;
    }
    for (unsigned k = 0; k < PERDIR_PHONES; ++k) {
        if (in->spddial[k] == 0) continue;
        spddial_new_entry(base, in->spddial[k], c.itemId, k, 0);
        changed = true;
    }

    changed |= copy_given(c.street, in->street);
    changed |= copy_given(c.city, in->city);
    changed |= copy_given(c.postalCode, in->postalCode);
    changed |= copy_given(c.state, in->state);
    changed |= copy_given(c.country, in->country);
    changed |= copy_given(c.email, in->email);
    changed |= copy_given(c.im, in->im);

    if (!changed) return 0;
    perdir_set_modified_time(base, slot);
    perdir_mark_for_flash_write(base, slot);
    invalidate_search_cache(base);
    return 1;
}

int perdir_remove_entry(DirectoryBlock *base, uint32_t itemId) {
    uint16_t slot;
    if (!perdir_do_search_by_id(base, itemId, &slot)) return 0;
    PerdirRecord &c = base->slots[slot];
    for (unsigned k = 0; k < PERDIR_PHONES; ++k) {
        unsigned n = c.spddial[k];
        // Only the binding that really is this phone's: on a damaged block
        // the byte may name a number bound elsewhere.
        if (n != 0 && spddial_bound(base, n) && base->spddial[n].itemId == itemId &&
            base->spddial[n].phone == k)
            spddial_remove_entry(base, n, 0);
    }
    unindex_contact(base, slot);
    c.flags |= PERDIR_FLAG_DELETED;
    c.itemId = 0;
    perdir_set_modified_time(base, slot);
    perdir_mark_for_flash_write(base, slot);
    invalidate_search_cache(base);
    return 1;
}

int perdir_find_duplicate_name(DirectoryBlock *base, const char *first, const char *last,
                               const char *nickname, const char *company, PerdirRecord *dst) {
    if (!base || (!dst && !first && !last && !nickname && !company)) return 0;
    PerdirRecord key{};
    set_text(key.firstName, view(first));
    set_text(key.lastName, view(last));
    set_text(key.nickname, view(nickname));
    set_text(key.company, view(company));
    if (!key.firstName[0] && !key.lastName[0] && !key.nickname[0] && !key.company[0]) return 0;
    unsigned count = sorted_count(base, 0);
    for (unsigned pos = 0; pos < count; ++pos) {
        uint16_t slot = sorted_slot(base, 0, pos);
        if (slot == kNone || !same_names(key, base->slots[slot])) continue;
        copy_out(base->slots[slot], dst);
        return 1;
    }
    return 0;
}

}  // namespace l4619::directory
