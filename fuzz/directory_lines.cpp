// Fuzz target: a record file as it may be found in flash, read line by line
// at the lines' fixed places and loaded into a block as the record file task
// loads it. Whatever the bytes, every contact stored writes back as one line
// of the fixed length that reads back as the same contact, and the block
// holds at most 200 contacts. (A text's leading blanks are the one thing a
// line does not keep: they cannot be told from the padding.)
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/directory_standins.h"
#include "lib4619/directory/directory_ops.h"
#include "lib4619/directory/record_line.h"

using namespace l4619::directory;

namespace {

void check(bool ok) {
    if (!ok) abort();
}

template <size_t N>
void drop_leading_blanks(char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] == ' ') ++n;
    memmove(field, field + n, N - n);
    memset(field + N - n, 0, n);
}

// The contact as its line gives it back.
PerdirRecord as_written(const PerdirRecord &c) {
    PerdirRecord r = c;
    r.flags &= ~PERDIR_FLAG_MARKED;
    r.displayPhone = 0;
    for (auto *f : {&r.firstName, &r.lastName, &r.nickname, &r.company, &r.street})
        drop_leading_blanks(*f);
    for (auto *f : {&r.uid, &r.jobTitle, &r.city, &r.state, &r.country, &r.email, &r.im,
                    &r.phone[0], &r.phone[1], &r.phone[2], &r.phone[3]})
        drop_leading_blanks(*f);
    drop_leading_blanks(r.postalCode);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<DirectoryBlock> block(new DirectoryBlock());
    DirectoryBlock *b = block.get();
    gDir_initContactBuffers(b);
    gDir_initSpddialBuffers(b);
    spddial_new_entry(b, 1, 0, 0, 0);
    const char *text = reinterpret_cast<const char *>(data);
    // Lines begin after the first newline, as after a version line.
    const void *newline = memchr(text, '\n', size);
    size_t at = newline ? static_cast<size_t>(static_cast<const char *>(newline) - text) + 1 : 0;
    b->rewriteFile = size > 1 && text[1] == '1';
    for (int line = 0; line < PERDIR_SLOTS && at < size; ++line, at += kRecordLineLen) {
        size_t len = std::min(kRecordLineLen, size - at);
        PerdirRecord rec;
        if (gDir_readPerdirRec(text + at, len, rec) != LineKind::record) continue;
        if (rec.itemId == 0 || (rec.flags & PERDIR_FLAG_DELETED)) continue;
        rec.flags &= ~PERDIR_FLAG_MARKED;
        uint8_t spddial[4];
        memcpy(spddial, rec.spddial, 4);
        uint32_t id = perdir_new_entry(b, rec.itemId, line, &rec, b->rewriteFile);
        for (unsigned k = 0; id && k < 4; ++k)
            if (spddial[k]) spddial_new_entry(b, spddial[k], id, k, 0);
    }
    check(b->sortedCount[0] <= PERDIR_MAX_CONTACTS);
    for (const PerdirRecord &c : b->slots) {
        if (c.itemId == 0) continue;
        char line[kRecordLineLen + 1];
        gDir_writePerdirRec(line, c);
        check(strlen(line) == kRecordLineLen && line[kRecordLineLen - 1] == '\n');
        PerdirRecord back;
        check(gDir_readPerdirRec(line, kRecordLineLen, back) == LineKind::record);
        PerdirRecord want = as_written(c);
        check(memcmp(&back, &want, sizeof back) == 0);
    }
    return 0;
}
