// The exported contact, look-up, search and speed-dial operations: each
// holds the block for its whole run and works through its form on the held
// block (directory_ops.h).
#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_ops.h"
#include "lib4619/directory/locked.h"

using namespace l4619::directory;

namespace {

// Gives callers the directory's operations without exposing the block. Apart from the
// display-phone query, which only reads the caller's record, each function wraps its arguments in
// a lambda and hands it to on_directory, which supplies the block pointer. Functions that fill a
// caller's record clear it first, so it holds no stale data if the operation never writes it. This
// layer keeps no state and checks hardly any arguments; they go on to the operation as they came.
void zero(void *dst, size_t size) {
    // A null pointer is skipped here but still passed on to the operation. At the call sites
    // sizeof *dst is a compile-time size and does not read through dst, so it is valid for null
    // too.
    if (dst) memset(dst, 0, size);
}

}  // namespace

extern "C" {

// Each name sits in a 16-byte row padded with NULs. The order fixes the indexes, from 0 for "work"
// to 3 for "other", so reordering rows changes what an index means to readers of the table.
const char PERDIR_PHONE_TYPE_STR[PERDIR_PHONES][16] = {"work", "home", "cell", "other"};

uint32_t perdir_add_entry(PerdirRecord *rec) noexcept {
    // The first argument is 0u in the functions that return uint32_t and 0 in the others; keep it
    // in line with the return type when adding one.
    return on_directory(0u, [&](DirectoryBlock *b) { return add_entry(b, rec); });
}

int perdir_delete_entry(uint32_t itemId) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) { return perdir_remove_entry(b, itemId); });
}

int perdir_update_personal_name(uint32_t itemId, const char *first, const char *last,
                                const char *nickname, const char *company) noexcept {
    // The lambda captures by reference, so the arguments and the strings behind them must stay
    // valid until on_directory returns.
    return on_directory(0, [&](DirectoryBlock *b) {
        return update_personal_name(b, itemId, first, last, nickname, company);
    });
}

int perdir_update_phone_number(uint32_t itemId, const char *number, int phone) noexcept {
    return on_directory(
        0, [&](DirectoryBlock *b) { return update_phone_number(b, itemId, number, phone); });
}

int perdir_update_default_phone_item(uint32_t itemId, int phone) noexcept {
    return on_directory(0,
                        [&](DirectoryBlock *b) { return update_default_phone(b, itemId, phone); });
}

int perdir_update_display_phone_item(uint32_t itemId, int phone) noexcept {
    return on_directory(0,
                        [&](DirectoryBlock *b) { return update_display_phone(b, itemId, phone); });
}

int perdir_update_street_addr(uint32_t itemId, const char *street, const char *city,
                              const char *state, const char *postalCode,
                              const char *country) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) {
        return update_street_addr(b, itemId, street, city, state, postalCode, country);
    });
}

int perdir_update_email_addr(uint32_t itemId, const char *text) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) { return update_email(b, itemId, text); });
}

int perdir_update_im_addr(uint32_t itemId, const char *text) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) { return update_im(b, itemId, text); });
}

int perdir_get_display_phone_item(const PerdirRecord *rec) noexcept {
    // No block is needed, as only the caller's copy is read. The 0 for a null record looks the
    // same as phone index 0, so a caller that must tell them apart has to test rec itself.
    if (!rec) return 0;
    unsigned display = rec->displayPhone;
    // The range test comes first because display indexes the phone array. With displayPhone 2 and
    // a number in phone[2] the result is 2; if phone[2] is empty, or displayPhone is PERDIR_PHONES
    // or more, defaultPhone is returned as stored.
    if (display < PERDIR_PHONES && rec->phone[display][0] != '\0') return static_cast<int>(display);
    return rec->defaultPhone;
}

int perdir_get_info_by_item_id(uint32_t itemId, PerdirRecord *dst) noexcept {
    zero(dst, sizeof *dst);
    return on_directory(0, [&](DirectoryBlock *b) { return get_info_by_item_id(b, itemId, dst); });
}

uint32_t perdir_get_info_by_phone(int phone, const char *number, PerdirRecord *dst) noexcept {
    // number must not point into dst: the record is cleared before the look-up reads the number.
    zero(dst, sizeof *dst);
    return on_directory(
        0u, [&](DirectoryBlock *b) { return get_info_by_phone(b, phone, number, dst); });
}

uint32_t perdir_get_info_by_name(const char *first, const char *last, const char *nickname,
                                 const char *company, PerdirRecord *dst) noexcept {
    // The same holds for the four names, so a caller searching with fields of a record needs a
    // second record for the result.
    zero(dst, sizeof *dst);
    return on_directory(0u, [&](DirectoryBlock *b) {
        return get_info_by_name(b, first, last, nickname, company, dst);
    });
}

uint32_t perdir_get_sorted_item(int position, int order, PerdirRecord *dst) noexcept {
    zero(dst, sizeof *dst);
    return on_directory(
        0u, [&](DirectoryBlock *b) { return get_sorted_item(b, position, order, dst); });
}

int perdir_get_count_sorted_item(int order) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) { return get_count_sorted_item(b, order); });
}

void perdir_search_by_names(const char *first, const char *last, const char *nickname,
                            const char *company, int order, void *user1, void *user2,
                            PerdirNameSearchFn callback) noexcept {
    on_directory(0, [&](DirectoryBlock *b) {
        search_by_names(b, first, last, nickname, company, order, user1, user2, callback);
        // The search yields no value, so this 0 only gives the lambda a result, which the void
        // function then drops.
        return 0;
    });
}

int perdir_search_multi_fields(const char *text, int mode, int order, int start, void *user1,
                               void *user2, PerdirMatchFn callback) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) {
        // The callback is handed to the search that works on the held block, so it should be
        // brief: the block stays held until the search returns.
        return search_multi_fields(b, text, mode, order, start, user1, user2, callback);
    });
}

int spddial_add_entry(int n, uint32_t itemId, int phone) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) { return spddial_add(b, n, itemId, phone); });
}

int spddial_delete_entry(int n) noexcept {
    return on_directory(0, [&](DirectoryBlock *b) { return spddial_delete(b, n); });
}

int spddial_get_entry(int n, SpeedDialSlot *out, PerdirRecord *dst) noexcept {
    // Both outputs are cleared separately, so either may be null without leaving the other
    // uncleared.
    zero(out, sizeof *out);
    zero(dst, sizeof *dst);
    return on_directory(0, [&](DirectoryBlock *b) { return spddial_get(b, n, out, dst); });
}

int spddial_getnext_entry(int n, SpeedDialSlot *out, PerdirRecord *dst) noexcept {
    zero(out, sizeof *out);
    zero(dst, sizeof *dst);
    return on_directory(0, [&](DirectoryBlock *b) { return spddial_getnext(b, n, out, dst); });
}

int spddial_walk_list(int limit, void *user1, void *user2, SpddialWalkFn callback) noexcept {
    return on_directory(
        0, [&](DirectoryBlock *b) { return spddial_walk(b, limit, user1, user2, callback); });
}

}  // extern "C"
