// The list algorithms on a list whose block the caller holds: the empty
// form, taking and freeing slots, adding and removing entries, and the
// transaction ids that group the entries of one number.
//
// The header's count is kept equal to the number of entries in the chain on
// every path, so that a full list counts 99 and a loaded one what it holds.
#include <cstring>

#include "lib4619/calls/calls_internal.h"

namespace l4619::calls {

int gCidTransId[CID_LIST_COUNT];

namespace {

void set_count(CidListHeader &header, int count) {
    header.count = static_cast<uint8_t>(count < 0                 ? 0
                                        : count > CID_MAX_ENTRIES ? CID_MAX_ENTRIES
                                                                  : count);
}

bool same_text(const char *a, const char *b, size_t size) {
    return strncmp(a, b, size) == 0;
}

// The entry that links to slot, -1 when slot is the head; -2 when slot is not
// in the chain at all.
int32_t predecessor(const CidList &list, int32_t slot) {
    int32_t prev = -1, found = -2;
    walk_chain(list, list.header.head, [&](int32_t s) {
        if (s == slot) {
            found = prev;
            return false;
        }
        prev = s;
        return true;
    });
    return found;
}

// Cuts the last entry of the chain from prev, writing prev's line.
void cut_after(int list_no, CidList &list, int32_t prev) {
    list.entries[prev].next = CID_NO_ENTRY;
    write_lines_in_place(list_no, list, &prev, 1);
}

bool transaction_in_use(const CidList &list, int32_t id, int32_t except) {
    bool used = false;
    walk_chain(list, list.header.head, [&](int32_t s) {
        used = s != except && list.entries[s].transId == id;
        return !used;
    });
    return used;
}

// The next id of the list's counter that no other entry of the list holds.
// The counters are per process, so a process that did not load the lists
// (or one whose counter wrapped) would otherwise hand out ids that group
// calls of different numbers. Counted in unsigned arithmetic, so the
// counter wraps instead of overflowing.
int32_t new_transaction_id(const CidList &list, int list_no, int32_t slot) {
    int32_t id = 0;
    for (int tries = 0; tries <= CID_MAX_ENTRIES; ++tries) {
        unsigned counter = static_cast<unsigned>(gCidTransId[list_no]);
        gCidTransId[list_no] = static_cast<int>(counter + 1u);
        id = static_cast<int32_t>(static_cast<unsigned>(list_no) + 16u * counter);
        if (!transaction_in_use(list, id, slot)) break;
    }
    return id;
}

}  // namespace

void SIG3GUI_InitCallListV1(CidList &list) {
    memset(&list, 0, sizeof list);
    CidListHeader &h = list.header;
    h.majorVersion = 1;
    h.minorVersion = 1;
    h.head = CID_NO_ENTRY;
    h.freeHead = 0;
    h.maxIndex = CID_MAX_INDEX;
    h.count = 0;
    for (int32_t i = 0; i < CID_MAX_ENTRIES; ++i) {
        CidEntry &e = list.entries[i];
        e.line = -1;
        e.slotIndex = i;
        e.next = i == CID_MAX_INDEX ? CID_NO_ENTRY : i + 1;
        e.cpValue400 = -1;
        e.cpValue404 = -1;
        e.inUse = 0;
    }
}

void SIG3GUI_GetTransId(CidList &list, int list_no, int32_t slot) {
    CidEntry &e = list.entries[slot];
    int32_t match = CID_NO_ENTRY;
    walk_chain(list, list.header.head, [&](int32_t s) {
        if (!same_text(list.entries[s].phone, e.phone, sizeof e.phone)) return true;
        match = s;
        return false;
    });
    if (match != CID_NO_ENTRY && match != slot) {
        const CidEntry &m = list.entries[match];
        e.transValue = m.transValue;
        e.transId = m.transId;
        e.blfStale = m.blfStale;
        return;
    }
    e.transId = new_transaction_id(list, list_no, slot);
    e.transValue = 0;
    e.blfStale = 0;
}

void SIG3GUI_InitTransId(CidList &list, int list_no) {
    // No id is 15 modulo 16 (the list number is 0 to 2), so -1 marks the
    // entries still to be given one and never passes for an id in use.
    walk_chain(list, list.header.head, [&](int32_t s) {
        list.entries[s].transId = -1;
        return true;
    });
    walk_chain(list, list.header.head, [&](int32_t s) {
        SIG3GUI_GetTransId(list, list_no, s);
        return true;
    });
}

int chain_length(const CidList &list) {
    int n = 0;
    walk_chain(list, list.header.head, [&](int32_t) {
        ++n;
        return true;
    });
    return n;
}

}  // namespace l4619::calls

using namespace l4619::calls;

extern "C" {

int SIG3GUI_isValidCidIndex(unsigned index) noexcept {
    return index <= CID_MAX_INDEX ? 1 : 0;
}

int SIG3GUI_majorVersionDiff(int major) noexcept {
    return major != CID_MAJOR_VERSION ? 1 : 0;
}

int SIG3GUI_minorVersionDiff(int major, int minor) noexcept {
    return major != CID_MAJOR_VERSION || minor != CID_MINOR_VERSION ? 1 : 0;
}

int SIG3GUI_getCidLastEntry(int list, CidListHeader *header) noexcept {
    if (!header || !valid_list(static_cast<unsigned>(list))) return -1;
    CidList &l = list_of(header);
    if (!valid_slot(header->head)) return -1;
    int32_t prev = CID_NO_ENTRY, last = CID_NO_ENTRY;
    walk_chain(l, header->head, [&](int32_t s) {
        prev = last;
        last = s;
        return true;
    });
    // A list of one entry keeps it linked: the new entry takes its place.
    if (prev == CID_NO_ENTRY) return last;
    cut_after(list, l, prev);
    set_count(*header, header->count - 1);
    return last;
}

int SIG3GUI_getFreeCidIndex(int list, CidListHeader *header) noexcept {
    if (!header || !valid_list(static_cast<unsigned>(list))) return -1;
    int32_t slot = header->freeHead;
    if (!valid_slot(slot)) return SIG3GUI_getCidLastEntry(list, header);
    header->freeHead = list_of(header).entries[slot].next;
    return slot;
}

int SIG3GUI_addCidEntry(int list, CidListHeader *header, const CidEntry *rec) noexcept {
    if (!header || !rec || !valid_list(static_cast<unsigned>(list))) return -1;
    CidEntry copy;
    memcpy(&copy, rec, sizeof copy);  // rec may be a slot of this very list
    int32_t slot = SIG3GUI_getFreeCidIndex(list, header);
    if (!valid_slot(slot)) return -1;
    CidList &l = list_of(header);
    CidEntry &e = l.entries[slot];
    e = copy;
    e.inUse = 1;
    e.slotIndex = slot;
    e.next = CID_NO_ENTRY;
    // Looked up before the entry becomes the head, so that it finds the
    // number's earlier entries; intercom calls keep the id they came with.
    if (list != CID_LIST_INTERCOM) SIG3GUI_GetTransId(l, list, slot);
    if (slot == header->head) return slot;  // the recycled only entry, still linked
    e.next = header->head;
    header->head = slot;
    set_count(*header, header->count + 1);
    return slot;
}

int SIG3GUI_removeCidEntry(int list, CidListHeader *header, CidEntry *removed,
                           unsigned slot) noexcept {
    if (!header || !valid_list(static_cast<unsigned>(list)) || !SIG3GUI_isValidCidIndex(slot))
        return -1;
    CidList &l = list_of(header);
    int32_t s = static_cast<int32_t>(slot);
    int32_t prev = predecessor(l, s);
    if (prev == -2) return -1;  // not an entry of this list
    CidEntry &entry = l.entries[s];
    if (removed) memmove(removed, &entry, sizeof *removed);  // removed may lie in the block

    int32_t freed;
    int32_t next = entry.next;
    if (valid_slot(next) && next != s) {
        // The following entry moves into this slot; its own slot is freed.
        entry = l.entries[next];
        entry.slotIndex = s;
        freed = next;
    } else if (prev == CID_NO_ENTRY) {
        header->head = CID_NO_ENTRY;
        freed = s;
    } else {
        cut_after(list, l, prev);
        freed = s;
    }
    CidEntry &f = l.entries[freed];
    memset(&f, 0, sizeof f);
    f.slotIndex = freed;
    f.inUse = 0;
    f.next = header->freeHead;
    header->freeHead = freed;
    set_count(*header, header->count - 1);
    return freed;
}

}  // extern "C"
