// The contact core: what every directory operation, the record file task and
// the import and export build on. Every function here takes the attached
// block and runs while its caller holds the block's lock (gDir_getVarPointer
// or HeldDirectory); only gDir_initBuffers takes the lock itself. None of
// them logs a refusal: results say what was done.
//
// The block is shared memory that any process may have damaged, so nothing
// read from it is trusted: slot numbers are checked before use, a hash chain
// is walked only under a guard that stops at a slot outside the table or at
// a slot seen twice, a sorted list longer than its array counts as broken,
// and texts are read within their fields. A broken index is logged and the
// change that needed it refused, so a damaged block can lose the contact
// being changed but never makes a process read or write outside the block
// or spin while it holds the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lib4619/directory/directory_block.h"
#include "lib4619/directory/indexes.h"
#include "lib4619/store/block.h"

namespace l4619::directory {

inline constexpr store::Block kDirBlock{GDIR_KEY, GDIR_SIZE};

inline constexpr uint16_t kNone = INDEX_NO_RECORD;
inline constexpr char kRecordFile[] = "/etc/perdir_list.rec";

// --- texts of the block's fields ----------------------------------------------

// A field's text, never beyond its copy limit (one less than its size), so a
// field that lost its NUL reads as its first size - 1 bytes.
template <size_t N>
std::string_view view(const char (&field)[N]) {
    return {field, strnlen(field, N - 1)};
}
// Stores text into a field: at most size - 1 bytes, the rest zeroed.
template <size_t N>
void set_text(char (&field)[N], std::string_view text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n > 0) memcpy(field, text.data(), n);
    memset(field + n, 0, N - n);
}
// A caller's C text; NULL reads as empty.
inline std::string_view view(const char *text) {
    return text ? std::string_view(text) : std::string_view();
}

// Compares without regard to letter case, as strcasecmp does on NUL-ended
// texts: negative, 0 or positive.
int casecmp(std::string_view a, std::string_view b);
// The C texts' forms: strcmpi is strcasecmp; strncmpi compares at most n
// bytes through the C library's lower-case table, stopping at the first
// difference (the difference of the mapped bytes) or where both end (0).
int strcmpi(const char *a, const char *b);
int strncmpi(const char *a, const char *b, size_t n);

// --- the lock ---------------------------------------------------------------

// The directory's lock pair: the block's address and semaphore (0), or -1
// when there is no block or it cannot be locked. A process keeps the block
// attached from its first operation on, and attaches anew only when the key
// names another block: attaching and detaching for every operation would
// cost more than most operations, since each new mapping is paged in again.
int gDir_getVarPointer(void **address, int *semid);
int gDir_releaseVarPointer(void *address, int *semid);

// The block locked for a scope, or explicitly where a result is the result
// of the release.
class HeldDirectory {
  public:
    HeldDirectory() { acquire(); }
    HeldDirectory(const HeldDirectory &) = delete;
    HeldDirectory &operator=(const HeldDirectory &) = delete;
    ~HeldDirectory() { release(); }

    // Takes the lock (again, after a release): true when held.
    bool acquire() {
        void *address = nullptr;
        result_ = gDir_getVarPointer(&address, &semid_);
        base_ = result_ == 0 ? static_cast<DirectoryBlock *>(address) : nullptr;
        return base_ != nullptr;
    }
    // The result of releasing (0 or -1); 0 when not held.
    int release() {
        if (!base_) return 0;
        int rc = gDir_releaseVarPointer(base_, &semid_);
        base_ = nullptr;
        return rc;
    }

    explicit operator bool() const { return base_ != nullptr; }
    DirectoryBlock *get() const { return base_; }
    DirectoryBlock *operator->() const { return base_; }
    // What taking the lock gave: 0, or negative when it could not be had.
    int result() const { return result_ < 0 ? result_ : 0; }

  private:
    DirectoryBlock *base_ = nullptr;
    int semid_ = -1;
    int result_ = -1;
};

// Whether the block's indexes were ever set up (sync state not 0): a block
// created with gDir_initVarStruct(0) is all zero and has none.
inline bool indexed(const DirectoryBlock *base) {
    return base && base->syncState != GDIR_SYNC_NONE;
}

// --- setting up -------------------------------------------------------------

// Contacts: every slot free and zeroed, chained 0 -> 1 -> ... -> 255, every
// index empty, no item id given out, nothing marked; sync state 1.
void gDir_initContactBuffers(DirectoryBlock *base);
// Speed dials: none bound, count 1, then the ready flag.
void gDir_initSpddialBuffers(DirectoryBlock *base);
// Locks the block, sets up both parts, zeroes the search cache and the
// keypad chart, releases: 0, or -1 when the block cannot be locked.
int gDir_initBuffers();
// Everything deleted (speed dial 1 too) and the record file emptied; the
// keypad chart stays. Sync state 4 and the whole-file rewrite flag set.
void gDir_remove_all_records(DirectoryBlock *base);

// --- slots, item ids, marks -------------------------------------------------

// The next item id: last + 1, skipping 0 and any id still in use, so an id
// is never given to two contacts; 0 only for a NULL base.
uint32_t perdir_alloc_item_id(DirectoryBlock *base);
// Takes the first free slot and zeroes it (a pending write of its line, the
// mark, stays: the line must still be rewritten, whoever holds the slot).
// The slot, or a value above 255 when none is free.
unsigned perdir_alloc_entry(DirectoryBlock *base);
// Puts slot back at the head of the free list, zeroed but for its mark.
void perdir_free_entry(DirectoryBlock *base, unsigned slot);
// Sets the modified flag and the modification time.
void perdir_set_modified_time(DirectoryBlock *base, unsigned slot);
// Marks the slot's line to be written (once; the marked count follows).
void perdir_mark_for_flash_write(DirectoryBlock *base, unsigned slot);
// Drops every cached search result.
inline void invalidate_search_cache(DirectoryBlock *base) {
    base->cache.validQueries = 0;
}
// The slot's contact when the slot holds one (a non-zero item id).
inline PerdirRecord *contact_at(DirectoryBlock *base, unsigned slot) {
    if (slot >= PERDIR_SLOTS || base->slots[slot].itemId == 0) return nullptr;
    return &base->slots[slot];
}

// --- records ------------------------------------------------------------------

// Repairs text (a field of size bytes) to valid UTF-8 in place: a broken
// character becomes one '?', a byte 0xFE or 0xFF is dropped. The text never
// grows and ends within the field. The number of repairs.
int perdir_check_valid_utf_8(char *text, size_t size);
template <size_t N>
int perdir_check_valid_utf_8(char (&field)[N]) {
    return perdir_check_valid_utf_8(field, N);
}
// Ends every text of rec within its field and repairs the UTF-8 of its names,
// job title, address, e-mail and IM fields, in the caller's record. 1 when
// the record may be stored: at least one of first name, last name, nickname
// and company is non-empty.
int perdir_validate_entry(PerdirRecord *rec);
// The index of the first phone with a number, 0 when none has one.
int perdir_get_valid_phone_type(const PerdirRecord *rec);
// Copies a contact out of the block into a caller's buffer, every text ended
// within its field.
void copy_out(const PerdirRecord &contact, PerdirRecord *dst);

// --- indexes ------------------------------------------------------------------

// Phone k (0..3) of the slot into or out of its index; nothing for k above 3
// or an empty number. The uid, item-id and phone indexes together: see
// index_contact.
void perdir_add_to_hash_table(DirectoryBlock *base, unsigned slot, unsigned phone);
void perdir_remove_from_hash_table(DirectoryBlock *base, unsigned slot, unsigned phone);
// The slot into or out of sorted list 0 (first-name order) or 1 (last-name
// order), found by its names: a contact leaves the lists before its names
// change and comes back after.
void perdir_add_to_sort_list(DirectoryBlock *base, unsigned slot, unsigned list);
void perdir_remove_from_sort_list(DirectoryBlock *base, unsigned slot, unsigned list);
// Whether every chain and list a contact in slot joins (uid, item id, its
// phones, both orders) is sound enough to change: logged when not.
bool indexes_sound_for(DirectoryBlock *base, const PerdirRecord &contact);
// Every index of a stored contact: uid (when non-empty), item id, the four
// phones, both sorted lists; or out of all of them.
void index_contact(DirectoryBlock *base, unsigned slot);
void unindex_contact(DirectoryBlock *base, unsigned slot);

// The slot holding the item id (never 0) or the uid (never empty); *slot gets
// it, kNone when not found. 1 found, 0 not.
int perdir_do_search_by_id(DirectoryBlock *base, uint32_t itemId, uint16_t *slot);
int perdir_do_search_by_uuid(DirectoryBlock *base, std::string_view uid, uint16_t *slot);
// The slot of the contact whose phone k is exactly number (the one indexed
// last among equals), kNone when none.
uint16_t search_by_phone(DirectoryBlock *base, unsigned phone, std::string_view number);

// The contacts in sorted list 0 or 1, and how many it holds: 0 (logged) for
// a count beyond the list's array.
unsigned sorted_count(DirectoryBlock *base, unsigned list);
// The slot at position of list, kNone outside 0 .. count - 1 or for an entry
// that holds no contact.
uint16_t sorted_slot(DirectoryBlock *base, unsigned list, unsigned position);

// Compare callbacks of the indexes, (key, entry, argument, context) ->
// negative, 0 or positive as key is below, equal to or above the entry.
// Those of the hash indexes take a ChainWalk as context, which stops a walk
// at a slot outside the table or after more slots than the table has: the
// callback then answers 0 and the walk reports itself broken.
struct ChainWalk {
    DirectoryBlock *base;
    unsigned records;  // slots in the table the chain links
    unsigned visited = 0;
    bool broken = false;
    bool halts_at(uint16_t record) {
        if (record >= records || ++visited > records) broken = true;
        return broken;
    }
};
int perdir_compare_uuid_str(const void *key, uint16_t slot, int arg,
                            void *walk);  // key: string_view*
int perdir_compare_item_id(const void *key, uint16_t slot, int arg, void *walk);  // key: uint32_t*
int perdir_compare_phone_str(const void *key, uint16_t slot, int phone,
                             void *walk);  // string_view*
// Those of the sorted lists take the block as context and a PerdirRecord as
// key; an entry of 256 or more compares below every key (-1).
int perdir_compare_firstlast_name(const void *key, uint16_t slot, int arg, void *base);
int perdir_compare_lastfirst_name(const void *key, uint16_t slot, int arg, void *base);
// The speed-dial order list: key (a uint16_t*) minus the entry.
int spddial_compare_seq_number(const void *key, uint16_t entry, int arg, void *base);

// The pair a name order compares: primary, the first non-empty of a, b, c, d
// (d even when empty); secondary, b when a is non-empty, else empty.
struct NamePair {
    std::string_view primary, secondary;
};
NamePair perdir_find_valid_names(std::string_view a, std::string_view b, std::string_view c,
                                 std::string_view d);
int perdir_compare_two_names(const NamePair &key, const NamePair &entry);
// The pairs of first-name (list 0) and last-name (list 1) order.
NamePair name_pair(const PerdirRecord &rec, unsigned list);

// --- contacts -----------------------------------------------------------------

// Adds rec (repaired in the caller's buffer) and returns its item id; 0 when
// refused: no name, no free slot, 200 contacts, a broken index. itemId 0
// asks for a new id. A record whose item id (when non-zero) or uid is stored
// already is merged into that contact instead, and that item id returned.
// line is the record file line the record came from (-1 for none): when the
// contact lands in another slot both lines are marked, so the file follows.
// fresh (a record from an operation, or a file being rewritten) resets the
// flags, time and reserved word, makes the default phone valid and marks
// the contact. The record's speed-dial numbers are not bound here: the
// caller binds them with spddial_new_entry and the item id returned.
uint32_t perdir_new_entry(DirectoryBlock *base, uint32_t itemId, int line, PerdirRecord *rec,
                          int fresh);
// Merges the non-empty fields of incoming into the contact of slot (uid,
// names, phones, address, e-mail, IM) and binds its speed-dial numbers; job
// title, default phone and flags are kept. 1 when anything was done (a
// speed-dial number or address part counts even when already there), then
// marked; 0 when not.
int perdir_merge_records(DirectoryBlock *base, unsigned slot, const PerdirRecord *incoming);
// Deletes the contact: its speed dials unbound, out of every index, flagged
// deleted with item id 0 and marked; its slot stays taken until the record
// file task has written its line. 1, or 0 when not found.
int perdir_remove_entry(DirectoryBlock *base, uint32_t itemId);
// The first contact of first-name order that has the same names as the key
// (letter case ignored): first and last names when either side has one,
// else nicknames, else companies. Copied to dst when given. 1 found, 0 not.
int perdir_find_duplicate_name(DirectoryBlock *base, const char *first, const char *last,
                               const char *nickname, const char *company, PerdirRecord *dst);

// --- speed dials --------------------------------------------------------------

// Binds speed dial n (1..127) to phone (0..3) of the contact itemId, first
// unbinding n and the phone's former number; speed dial 1 takes only its
// reserved binding (item id 0). mark marks the contact. 1 bound, 0 refused.
int spddial_new_entry(DirectoryBlock *base, unsigned n, uint32_t itemId, unsigned phone, int mark);
// Unbinds speed dial n (2..127; 1 is never unbound); with updateContact the
// contact's speed-dial byte is cleared and the contact marked. 1 or 0.
int spddial_remove_entry(DirectoryBlock *base, unsigned n, int updateContact);
// Stores n as the speed-dial byte of the slot's phone; marks when mark is set.
void perdir_update_spddial_opt(DirectoryBlock *base, unsigned slot, unsigned phone, unsigned n,
                               int mark);
// Whether entry n (1..127) is bound.
inline bool spddial_bound(const DirectoryBlock *base, unsigned n) {
    return n >= 1 && n < SPDDIAL_SLOTS && base->spddial[n].slot == n;
}

}  // namespace l4619::directory
