// A contact record as it comes from a caller or a file: its texts ended
// within their fields, its UTF-8 repaired, whether it may be stored.
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

template <size_t N>
void end_within(char (&field)[N]) {
    field[N - 1] = '\0';
}

// Every text field of a record, in layout order.
template <typename Record, typename Fn>
void for_each_text(Record &r, Fn fn) {
    fn(r.uid);
    fn(r.firstName);
    fn(r.lastName);
    fn(r.nickname);
    fn(r.jobTitle);
    fn(r.company);
    fn(r.street);
    fn(r.city);
    fn(r.state);
    fn(r.postalCode);
    fn(r.country);
    fn(r.email);
    fn(r.im);
    for (auto &phone : r.phone) fn(phone);
}

}  // namespace

int perdir_validate_entry(PerdirRecord *rec) {
    if (!rec) return 0;
    for_each_text(*rec, [](auto &field) { end_within(field); });
    // The uid and the phone numbers are kept as they are: they are keys, and
    // a repair would make a stored one unreachable.
    for (char *field : {rec->firstName, rec->lastName, rec->nickname, rec->company, rec->street})
        perdir_check_valid_utf_8(field, 64);
    for (char *field : {rec->jobTitle, rec->city, rec->state, rec->country, rec->email, rec->im})
        perdir_check_valid_utf_8(field, 32);
    perdir_check_valid_utf_8(rec->postalCode);
    return rec->firstName[0] || rec->lastName[0] || rec->nickname[0] || rec->company[0];
}

int perdir_get_valid_phone_type(const PerdirRecord *rec) {
    if (!rec) return 0;
    for (int k = 0; k < PERDIR_PHONES; ++k)
        if (rec->phone[k][0] != '\0') return k;
    return 0;
}

void copy_out(const PerdirRecord &contact, PerdirRecord *dst) {
    if (!dst) return;
    memcpy(dst, &contact, sizeof *dst);
    for_each_text(*dst, [](auto &field) { end_within(field); });
}

}  // namespace l4619::directory
