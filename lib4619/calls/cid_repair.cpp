// Judging and mending a list as it came out of its file. An operation
// rewrites its entry lines and then the version line in place, so a write
// cut short damages one line, or leaves the version line and the entry lines
// telling two stories (the newest entry written but not yet linked from the
// head, or linked but not yet written). The mend keeps the longest chain of
// entries that read well, from the header's head or from an entry that no
// other entry points to, so one bad line costs the entries behind it at
// most, and a half-done change costs at most the change.
#include <cstring>

#include "lib4619/calls/calls_internal.h"

namespace l4619::calls {

namespace {

using Flags = bool[CID_MAX_ENTRIES];

bool usable(const CidList &list, const bool (&read_well)[CID_MAX_ENTRIES], int32_t slot) {
    return valid_slot(slot) && read_well[slot] && list.entries[slot].inUse == 1;
}

// Length of the chain of usable, unrepeated entries from first.
int usable_run(const CidList &list, const bool (&read_well)[CID_MAX_ENTRIES], int32_t first) {
    Flags seen = {};
    int n = 0;
    for (int32_t s = first; usable(list, read_well, s) && !seen[s]; s = list.entries[s].next) {
        seen[s] = true;
        ++n;
    }
    return n;
}

void free_slot(CidEntry &e, int32_t slot) {
    memset(&e, 0, sizeof e);
    e.line = -1;
    e.slotIndex = slot;
    e.cpValue400 = -1;
    e.cpValue404 = -1;
}

}  // namespace

bool chains_sound(const CidList &list, const bool (&read_well)[CID_MAX_ENTRIES]) {
    Flags seen = {};
    int visited = 0;
    auto follow = [&](int32_t first, uint16_t in_use) {
        int32_t s = first;
        for (; valid_slot(s); s = list.entries[s].next) {
            if (seen[s] || !read_well[s] || list.entries[s].inUse != in_use) return false;
            seen[s] = true;
            ++visited;
        }
        return s == CID_NO_ENTRY;
    };
    return follow(list.header.head, 1) && follow(list.header.freeHead, 0) &&
           visited == CID_MAX_ENTRIES;
}

int salvage_list(CidList &list, const bool (&read_well)[CID_MAX_ENTRIES]) {
    // Entries that some usable entry points to cannot begin the chain.
    Flags pointed = {};
    for (int32_t s = 0; s < CID_MAX_ENTRIES; ++s) {
        int32_t next = list.entries[s].next;
        if (usable(list, read_well, s) && valid_slot(next) && next != s) pointed[next] = true;
    }
    int32_t best = list.header.head;
    int best_len = usable_run(list, read_well, best);
    for (int32_t s = 0; s < CID_MAX_ENTRIES; ++s) {
        if (!usable(list, read_well, s) || pointed[s]) continue;
        int len = usable_run(list, read_well, s);
        if (len > best_len) {
            best = s;
            best_len = len;
        }
    }

    Flags kept = {};
    int32_t s = best;
    for (int i = 0; i < best_len; ++i) {
        kept[s] = true;
        int32_t next = list.entries[s].next;
        if (i + 1 == best_len) list.entries[s].next = CID_NO_ENTRY;
        s = next;
    }
    CidListHeader &h = list.header;
    h.head = best_len > 0 ? best : CID_NO_ENTRY;
    h.freeHead = CID_NO_ENTRY;
    int32_t *link = &h.freeHead;
    for (int32_t slot = 0; slot < CID_MAX_ENTRIES; ++slot) {
        if (kept[slot]) continue;
        free_slot(list.entries[slot], slot);
        list.entries[slot].next = CID_NO_ENTRY;
        *link = slot;
        link = &list.entries[slot].next;
    }
    h.count = static_cast<uint8_t>(best_len);
    return best_len;
}

}  // namespace l4619::calls
