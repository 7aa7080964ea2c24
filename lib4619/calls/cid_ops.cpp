// The call-list operations by list number. Each holds the call-state block
// for its whole work, its file writes included, so the lists and their files
// change one operation at a time across processes; what it logs and sends it
// does after giving the block back.
#include <syslog.h>

#include <cstring>

#include "lib4619/calls/calls_internal.h"

using namespace l4619::calls;

namespace {

// The slot an index names: CID_NEWEST_INDEX is the head while the list has
// entries; anything above 98 names no entry.
int32_t resolve(const CidList &list, unsigned index) {
    if (index == CID_NEWEST_INDEX && list.header.count != 0) return list.header.head;
    return SIG3GUI_isValidCidIndex(index) ? static_cast<int32_t>(index) : CID_NO_ENTRY;
}

// Whether an entry nearer the head than slot has slot's transaction id.
bool transaction_seen_before(const CidList &list, int32_t slot) {
    // The walk stops at slot itself, so only entries nearer the head are compared. With the chain
    // 5, 2, 7 and ids 16, 32, 16, slot 7 counts as seen (slot 5 matches), while slot 5 does not.
    int32_t id = list.entries[slot].transId;
    bool seen = false;
    walk_chain(list, list.header.head, [&](int32_t s) {
        if (s == slot) return false;
        seen = list.entries[s].transId == id;
        return !seen;
    });
    return seen;
}

// Link, slot number, duration and transaction id take no part, since they can differ between a
// caller's record and its stored copy. The texts compare up to their NUL, callValues as raw bytes.
bool same_call(const CidEntry &a, const CidEntry &b) {
    return memcmp(a.callValues, b.callValues, sizeof a.callValues) == 0 &&
           strncmp(a.phone, b.phone, sizeof a.phone) == 0 &&
           strncmp(a.cpText, b.cpText, sizeof a.cpText) == 0 &&
           strncmp(a.a_phone, b.a_phone, sizeof a.a_phone) == 0;
}

// The caller holds the block. The empty form carries version 1.1 until the rewrite sets the
// current one. With the counter at 0, the first new id equals the list number.
void clear_list(int list_no, CidList &list) {
    SIG3GUI_InitCallListV1(list);
    gCidTransId[list_no] = 0;
    SIG3GUI_RewriteCallList(list, call_log_path(list_no));
}

}  // namespace

extern "C" {

int SIG3GUI_addToCidList(unsigned list, const CidEntry *rec) noexcept {
    if (!valid_list(list) || !rec) return 0;
    int list_no = static_cast<int>(list);
    int32_t slot;
    int32_t blf_stale = 0;
    {
        HeldCalls block(kCallBlock);
        if (!block) return 0;
        CidList &l = block->cidLists[list];
        // On a full list this recycles the slot at the end of the chain: with a chain ending in 7,
        // 3, slot 7 becomes the end and slot 3 comes back as the new head.
        slot = SIG3GUI_addCidEntry(list_no, &l.header, rec);
        if (valid_slot(slot)) {
            // One entry line is enough: the old head's entry is unchanged, the new one links to
            // it, and the version line carries the new head and free chain.
            SIG3GUI_UpdateCallEntry(list_no, l, &slot, 1);
            // Read while the block is held, since another process may reuse the slot once it is
            // given back.
            blf_stale = l.entries[slot].blfStale;
        }
    }
    if (!valid_slot(slot)) {
        syslog(LOG_ERR, "CID::Add to Cid failed\n");
        return -1;
    }
    // A number whose presence lamp is stale is not news to call processing.
    if (blf_stale == 0) send_list_changed(list_no);
    return slot;
}

int SIG3GUI_removeFromCidList(unsigned list, CidEntry *removed, unsigned index) noexcept {
    if (removed) memset(removed, 0, sizeof *removed);
    if (!valid_list(list)) return -1;
    int list_no = static_cast<int>(list);
    int32_t slot, freed = -1;
    bool in_use = false;
    {
        HeldCalls block(kCallBlock);
        if (!block) return 0;
        CidList &l = block->cidLists[list];
        slot = resolve(l, index);
        in_use = valid_slot(slot) && l.entries[slot].inUse == 1;
        if (in_use) {
            freed =
                SIG3GUI_removeCidEntry(list_no, &l.header, removed, static_cast<unsigned>(slot));
            if (valid_slot(freed)) {
                int32_t changed[2] = {slot, freed};
                SIG3GUI_UpdateCallEntry(list_no, l, changed, freed == slot ? 1 : 2);
            }
        }
    }
    if (!valid_slot(slot)) {
        syslog(LOG_ERR, "CID::remove -- no entry\n");
        return -1;
    }
    if (!in_use) {
        syslog(LOG_ERR, "CID:: releasing an none active cid\n");
        return -1;
    }
    if (!valid_slot(freed)) {
        syslog(LOG_ERR, "CID:: can't remove cid entry,index %d\n", slot);
        return -1;
    }
    return freed;
}

// The entry replaced is the head, the newest one, not the end of the chain. It takes its
// transaction id from rec; only an empty list goes through SIG3GUI_addCidEntry.
int SIG3GUI_replaceLastInCidList(unsigned list, const CidEntry *rec, int /*ignored*/) noexcept {
    if (!valid_list(list)) return -1;
    if (!rec) {
        syslog(LOG_ERR, "CID::replaceLast null new id\n");
        return -1;
    }
    int list_no = static_cast<int>(list);
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    CidList &l = block->cidLists[list];
    int32_t slot = l.header.head;
    if (!valid_slot(slot)) {
        slot = SIG3GUI_addCidEntry(list_no, &l.header, rec);
    } else {
        CidEntry &e = l.entries[slot];
        // rec brings its own link, so the slot's is saved before the copy and put back after it;
        // otherwise the entries behind the head would drop out of the chain.
        int32_t next = e.next;
        memmove(&e, rec, sizeof e);
        e.next = next;
        e.inUse = 1;
        e.slotIndex = slot;
    }
    if (valid_slot(slot)) SIG3GUI_UpdateCallEntry(list_no, l, &slot, 1);
    return slot;
}

int SIG3GUI_clearCidList(unsigned list) noexcept {
    if (!valid_list(list)) return -1;
    HeldCalls block(kCallBlock);
    if (block) clear_list(static_cast<int>(list), block->cidLists[list]);
    return 0;
}

int SIG3GUI_clearCidLineList(unsigned list, int line) noexcept {
    if (!valid_list(list)) return 0;
    int list_no = static_cast<int>(list);
    HeldCalls block(kCallBlock);
    if (!block) return 0;
    CidList &l = block->cidLists[list];
    if (line == 0) {
        clear_list(list_no, l);
        return 1;
    }
    // Each step either passes an entry or removes one (its follower then
    // moves into the slot and is looked at next), so 99 steps see them all.
    int32_t slot = l.header.head;
    for (int steps = 0; valid_slot(slot) && steps < CID_MAX_ENTRIES; ++steps) {
        if (l.entries[slot].line != line) {
            slot = l.entries[slot].next;
            continue;
        }
        int freed =
            SIG3GUI_removeCidEntry(list_no, &l.header, nullptr, static_cast<unsigned>(slot));
        // A freed slot's next leads into the free chain, so the walk must not go on from it.
        // Otherwise slot now holds its follower: with 4, 9, 2, removing 4 returns 9, and slot 4 is
        // tested again.
        if (freed < 0 || freed == slot) break;  // failed, or that was the last entry
    }
    SIG3GUI_RewriteCallList(l, call_log_path(list_no));
    return 1;
}

int SIG3GUI_getCidFromCidList(unsigned list, CidEntry *dst, unsigned index) noexcept {
    if (dst) memset(dst, 0, sizeof *dst);
    if (!valid_list(list)) {
        syslog(LOG_ERR, "CID::Invalid CLOG_ID %d\n", static_cast<int>(list));
        return 0;
    }
    if (!dst) return 0;
    HeldCalls block(kCallBlock);
    if (!block) return 0;
    const CidList &l = block->cidLists[list];
    int32_t slot = resolve(l, index);
    if (!valid_slot(slot)) return 0;
    // A free slot in range is copied too and counts as found; inUse in the copy tells the caller
    // which it is.
    memcpy(dst, &l.entries[slot], sizeof *dst);
    return 1;
}

int SIG3GUI_getCountFromCidList(unsigned list) noexcept {
    if (!valid_list(list)) return 0;
    HeldCalls block(kCallBlock);
    return block ? block->cidLists[list].header.count : 0;
}

// The callback runs with the block held and gets a pointer into it, so it must copy what it wants
// to keep. Returning 0 ends the walk, and that entry is not counted.
int SIG3GUI_iterateCidList(int (*callback)(int arg, int list, const CidEntry *entry, int slot),
                           int arg, unsigned list, int filter) noexcept {
    if (!callback || !valid_list(list)) return 0;
    HeldCalls block(kCallBlock);
    if (!block) return 0;
    const CidList &l = block->cidLists[list];
    unsigned bits = static_cast<unsigned>(filter);
    int line = static_cast<int>(bits & CID_FILTER_LINE_MASK);
    bool first_of_transaction = (bits & CID_FILTER_FIRST_OF_TRANSACTION) != 0;
    int accepted = 0;
    walk_chain(l, l.header.head, [&](int32_t slot) {
        const CidEntry &e = l.entries[slot];
        if (line != 0 && e.line != line) return true;
        if (first_of_transaction && transaction_seen_before(l, slot)) return true;
        if (callback(arg, static_cast<int>(list), &e, slot) == 0) return false;
        ++accepted;
        return true;
    });
    return accepted;
}

int SIG3GUI_updateDurationCidList(unsigned list, const CidEntry *rec) noexcept {
    if (!valid_list(list) || !rec) return 0;
    HeldCalls block(kCallBlock);
    if (!block) return 0;
    CidList &l = block->cidLists[list];
    // Memory only: the duration reaches the file with the next write of the
    // entry or of the list. A pending flush stays pending.
    walk_chain(l, l.header.head, [&](int32_t slot) {
        // The walk ends at the first match, so of several equal calls only the one nearest the
        // head takes the new duration.
        if (!same_call(l.entries[slot], *rec)) return true;
        l.entries[slot].duration = rec->duration;
        return false;
    });
    return 0;
}

// Changes memory only. SIG3GUI_GetTransId copies the value to later entries of the same number,
// and SIG3GUI_addToCidList sends its notice only when the new entry's value is 0.
int SIG3GUI_resetBlfStale(unsigned list, int value) noexcept {
    if (!valid_list(list)) return -1;
    HeldCalls block(kCallBlock);
    if (!block) return 0;
    CidList &l = block->cidLists[list];
    walk_chain(l, l.header.head, [&](int32_t slot) {
        l.entries[slot].blfStale = value;
        return true;
    });
    return 0;
}

int SIG3GUI_updateCidListToFlash(void) noexcept {
    void *address = nullptr;
    int semid = -1;
    if (kCallBlock.point(&address, &semid) != 0) return -1;
    auto *block = static_cast<GZELPVar *>(address);
    for (int n = 0; n < CID_LIST_COUNT; ++n) {
        CidList &l = block->cidLists[n];
        // A rewrite that fails leaves flush set, so the next call tries that list again; the
        // return value tells only of reaching and releasing the block.
        if (l.header.flush) SIG3GUI_RewriteCallList(l, call_log_path(n));
    }
    return l4619::store::Block::release(address, &semid);
}

}  // extern "C"
