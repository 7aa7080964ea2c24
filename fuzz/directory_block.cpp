// Fuzz target: the directory block as shared memory may hold it. A block of
// contacts is built, damaged at the places the input names, and driven
// through the operations the input picks. The block is a heap object of
// exactly its size, so AddressSanitizer sees any read or write outside it;
// a walk that does not end shows as a time-out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/directory_standins.h"
#include "lib4619/directory/directory_ops.h"

using namespace l4619::directory;

namespace {

// One string per keypad key, at the index 0 to 9 for the digits, then 10 for * and 11 for #;
// fresh() hands the table to update_keypad_chart.
const char *const kKeys[12] = {"0",       "1",         "abcABC2", "defDEF3",   "ghiGHI4", "jklJKL5",
                               "mnoMNO6", "pqrsPQRS7", "tuvTUV8", "wxyzWXYZ9", "*",       "#"};

// Answers 0 for a first name starting with z, so searches meet both results: of the seeded
// contacts only "z25" (n = 25) gets 0.
int hit(const char *, int, const PerdirRecord *c, int, int, int, int, void *, void *) {
    return c->firstName[0] != 'z';
}
int name_hit(const PerdirRecord *, int, const PerdirRecord *, void *, void *) {
    return 1;
}
int walk_hit(int, const SpeedDialSlot *, const PerdirRecord *, void *, void *) {
    return 1;
}

// The block outlives each input and still carries the last one's damage, so this must run before
// anything else touches it. Otherwise a result would depend on earlier inputs.
void fresh(DirectoryBlock *b) {
    gDir_initContactBuffers(b);
    gDir_initSpddialBuffers(b);
    memset(&b->cache, 0, sizeof b->cache);
    update_keypad_chart(b, kKeys);
    spddial_new_entry(b, 1, 0, 0, 0);
}

void operate(DirectoryBlock *b, FuzzedDataProvider &in) {
    // Drawing the string takes at least one byte while input remains, which is what ends the
    // caller's loop.
    std::string text = in.ConsumeRandomLengthString(70);
    auto id = in.ConsumeIntegralInRange<uint32_t>(0, 40);
    int small = in.ConsumeIntegralInRange(-2, 130);
    PerdirRecord r;
    SpeedDialSlot e;
    // The upper bound must grow with the cases, or a new one is never picked. Once the input is
    // used up every draw gives its minimum, so the last call often lands in case 0 with id 0 and
    // small -2.
    switch (in.ConsumeIntegralInRange(0, 15)) {
        case 0: {
            PerdirRecord add{};
            set_text(add.firstName, text);
            set_text(add.uid, in.ConsumeRandomLengthString(8));
            set_text(add.phone[id % 4], in.ConsumeRandomLengthString(8));
            // The casts wrap negatives: -2 is stored as speed dial 254 and, below, as default
            // phone 65534, far beyond the four phones.
            add.spddial[id % 4] = static_cast<uint8_t>(small);
            add.defaultPhone = static_cast<uint16_t>(small);
            add_entry(b, &add);
            break;
        }
        case 1:
            perdir_remove_entry(b, id);
            break;
        case 2:
            update_personal_name(b, id, text.c_str(), "", text.c_str(), "");
            break;
        case 3:
            update_phone_number(b, id, text.c_str(), small);
            break;
        case 4:
            update_default_phone(b, id, small);
            update_display_phone(b, id, small);
            break;
        case 5:
            update_street_addr(b, id, text.c_str(), nullptr, "s", text.c_str(), nullptr);
            break;
        case 6:
            // One number feeds three arguments: 130 gives 0, 1 and 16, while -2 gives 0, 1 and 0.
            search_multi_fields(b, text.c_str(), small & 1, small & 2 ? 1 : 0, small / 8, nullptr,
                                nullptr, hit);
            break;
        case 7:
            get_sorted_item(b, small, id & 1, &r);
            break;
        case 8:
            // The mask keeps the index within 0 to 3 even for negatives: -2 becomes 2.
            get_info_by_phone(b, small & 3, text.c_str(), &r);
            break;
        case 9:
            get_info_by_name(b, text.c_str(), "", nullptr, nullptr, &r);
            break;
        case 10:
            spddial_add(b, small, id, small & 3);
            break;
        case 11:
            spddial_delete(b, small);
            break;
        case 12:
            spddial_get(b, small, &e, &r);
            spddial_getnext(b, small, &e, &r);
            break;
        case 13:
            spddial_walk(b, small, nullptr, nullptr, walk_hit);
            break;
        case 14:
            search_by_names(b, text.c_str(), nullptr, nullptr, nullptr, small & 1, nullptr, nullptr,
                            name_hit);
            break;
        case 15:
            perdir_find_duplicate_name(b, text.c_str(), nullptr, nullptr, nullptr, &r);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<DirectoryBlock> block(new DirectoryBlock());
    DirectoryBlock *b = block.get();
    FuzzedDataProvider in(data, size);
    fresh(b);
    int contacts = in.ConsumeIntegralInRange(0, 40);
    for (int n = 0; n < contacts; ++n) {
        PerdirRecord c{};
        // For n = 27 the contact is "b27" with phone[3] "27" and speed dial 29. Dials start at 2
        // because fresh() has entered 1.
        snprintf(c.firstName, sizeof c.firstName, "%c%d", 'a' + n % 26, n);
        snprintf(c.phone[n % 4], sizeof c.phone[0], "%d", n);
        uint32_t id = add_entry(b, &c);
        spddial_new_entry(b, static_cast<unsigned>(2 + n), id, n % 4, 1);
    }
    // Runs while the block is still intact, so whatever the search leaves in it is exposed to the
    // damage as well.
    search_multi_fields(b, "a", 0, 0, 0, nullptr, nullptr, nullptr);
    // Damage: runs of bytes written anywhere in the block.
    int patches = in.ConsumeIntegralInRange(0, 8);
    auto *bytes = reinterpret_cast<uint8_t *>(b);
    for (int i = 0; i < patches; ++i) {
        size_t at = in.ConsumeIntegralInRange<size_t>(0, sizeof *b - 1);
        std::string run = in.ConsumeRandomLengthString(32);
        // Clips the run at the block's end, so this copy itself stays inside: five bytes before
        // the end, a run of 32 writes 5.
        size_t n = std::min(run.size(), sizeof *b - at);
        memcpy(bytes + at, run.data(), n);
    }
    while (in.remaining_bytes() > 0) operate(b, in);
    return 0;
}
