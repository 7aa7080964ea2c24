// Fuzz target: a call-log file as it may be found in flash, read and judged
// as the loader does, mended when it is not whole, and written out again.
// Whatever the bytes, every text stays inside its field, the mended list is
// whole, and every line written is 335 characters that read back well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/calls/call_log_format.h"
#include "lib4619/calls/calls_internal.h"

using namespace l4619::calls;

namespace {

void check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!f) return 0;
    static CidList list;
    memset(&list, 0, sizeof list);
    CallLogLines lines = read_call_log(f, list);
    fclose(f);
    list.header.head = lines.version.head;
    list.header.freeHead = lines.version.free_slot;
    for (const CidEntry &e : list.entries) {
        check(strnlen(e.phone, sizeof e.phone) < sizeof e.phone);
        check(strnlen(e.name, sizeof e.name) < sizeof e.name);
        check(strnlen(e.a_name, sizeof e.a_name) < sizeof e.a_name);
    }
    if (!chains_sound(list, lines.read_well)) {
        int kept = salvage_list(list, lines.read_well);
        bool all[CID_MAX_ENTRIES];
        for (bool &b : all) b = true;
        check(chains_sound(list, all));
        check(kept == list.header.count);
    }
    for (const CidEntry &e : list.entries) {
        char line[kEntryLineLen + 1];
        format_entry_line(line, e);
        check(strlen(line) == kEntryLineLen);
        CidEntry back;
        check(parse_entry_line(line, kEntryLineLen, back));
        check(back.slotIndex == e.slotIndex);
    }
    return 0;
}
