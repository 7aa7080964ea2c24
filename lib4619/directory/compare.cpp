// The compare callbacks of the directory's indexes and the two name orders.
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

// The result is folded to -1, 0 or 1, whatever size compare returns. "12" against "123" agrees for
// two bytes, then the shorter text comes first, giving -1.
int bytecmp(std::string_view a, std::string_view b) {
    // As strcmp: bytes taken unsigned, a prefix before the longer text.
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The sorted lists pass the block itself as context, where the hash compares pass a ChainWalk. The
// two kinds of callback can't be exchanged, since each casts the void pointer without a check.
const PerdirRecord *slot_record(void *base, uint16_t slot) {
    if (!base || slot >= PERDIR_SLOTS) return nullptr;
    return &static_cast<DirectoryBlock *>(base)->slots[slot];
}

// The context of a hash compare: the slot's record, or nullptr when the walk
// must stop there (the callback then answers 0 and the walk is broken).
const PerdirRecord *walked(void *context, uint16_t slot) {
    auto *walk = static_cast<ChainWalk *>(context);
    if (!walk || walk->halts_at(slot)) return nullptr;
    return &walk->base->slots[slot];
}

int compare_names(const void *key, uint16_t slot, void *base, unsigned list) {
    const PerdirRecord *entry = slot_record(base, slot);
    if (!key || !entry) return -1;
    // The key is a whole record, not a text, because both sides have to go through name_pair with
    // the same list number to be ordered alike.
    return perdir_compare_two_names(name_pair(*static_cast<const PerdirRecord *>(key), list),
                                    name_pair(*entry, list));
}

}  // namespace

// The walk is asked before the key is looked at, so that a halt ends the search with 0 even when
// there is no key. A missing key alone gives -1 and matches no record.
int perdir_compare_uuid_str(const void *key, uint16_t slot, int, void *walk) {
    const PerdirRecord *rec = walked(walk, slot);
    if (!rec) return 0;
    if (!key) return -1;
    return bytecmp(*static_cast<const std::string_view *>(key), view(rec->uid));
}

int perdir_compare_item_id(const void *key, uint16_t slot, int, void *walk) {
    const PerdirRecord *rec = walked(walk, slot);
    if (!rec) return 0;
    if (!key) return -1;
    uint32_t id = *static_cast<const uint32_t *>(key);
    // Compared and not subtracted, as the difference of two 32-bit ids may not fit an int. For id
    // 1 against 0xFFFFFFFF the unsigned difference is 2, which would put 1 last; this gives -1.
    return id == rec->itemId ? 0 : id < rec->itemId ? -1 : 1;
}

int perdir_compare_phone_str(const void *key, uint16_t slot, int phone, void *walk) {
    const PerdirRecord *rec = walked(walk, slot);
    if (!rec) return 0;
    // The search's int argument arrives here as the phone's position in the record. It is checked
    // before it indexes the array, and one out of range matches nothing.
    if (!key || phone < 0 || phone >= PERDIR_PHONES) return -1;
    return bytecmp(*static_cast<const std::string_view *>(key), view(rec->phone[phone]));
}

int perdir_compare_firstlast_name(const void *key, uint16_t slot, int, void *base) {
    return compare_names(key, slot, base, 0);
}

int perdir_compare_lastfirst_name(const void *key, uint16_t slot, int, void *base) {
    return compare_names(key, slot, base, 1);
}

int spddial_compare_seq_number(const void *key, uint16_t entry, int, void *) {
    if (!key) return -1;
    // The entry's own number is the value compared. Both are 16-bit, so the int difference can't
    // overflow: its extremes are -65535 and 65535.
    return static_cast<int>(*static_cast<const uint16_t *>(key)) - static_cast<int>(entry);
}

NamePair perdir_find_valid_names(std::string_view a, std::string_view b, std::string_view c,
                                 std::string_view d) {
    // The first text that isn't empty leads. b becomes the secondary only when a is there: with a
    // empty and b "Lee" the pair is "Lee" and nothing, so "Lee" doesn't count twice.
    std::string_view primary = !a.empty() ? a : !b.empty() ? b : !c.empty() ? c : d;
    return {primary, a.empty() ? std::string_view() : b};
}

NamePair name_pair(const PerdirRecord &r, unsigned list) {
    if (list == 0)
        return perdir_find_valid_names(view(r.firstName), view(r.lastName), view(r.nickname),
                                       view(r.company));
    return perdir_find_valid_names(view(r.lastName), view(r.firstName), view(r.nickname),
                                   view(r.company));
}

int perdir_compare_two_names(const NamePair &key, const NamePair &entry) {
    std::string_view kp = key.primary, ks = key.secondary;
    std::string_view sp = entry.primary, ss = entry.secondary;
    if (!kp.empty() && !sp.empty()) {
        if (int c = casecmp(kp, sp)) return c;
        // With equal primaries, a missing secondary sorts first: "Ann" alone comes before "Ann"
        // with "Lee". Only when both have one do the secondaries decide.
        if (ks.empty() && ss.empty()) return 0;
        if (ks.empty()) return -1;
        if (ss.empty()) return 1;
        return casecmp(ks, ss);
    }
    if (!kp.empty()) {  // the entry has no primary name
        if (ss.empty()) return -1;
        if (int c = casecmp(kp, ss)) return c;
        return ks.empty() ? 0 : 1;
    }
    if (ks.empty()) return -1;
    if (sp.empty()) return ss.empty() ? -1 : casecmp(ks, ss);
    if (int c = casecmp(ks, sp)) return c;
    return ss.empty() ? 0 : -1;
}

}  // namespace l4619::directory
