// The call-state block and the call lists as the library's call modules reach
// them: the block's handle, the bounded chain walks, the list algorithms the
// exported operations share, and the call-log files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib4619/calls/call_state.h"
#include "lib4619/store/block.h"

namespace l4619::calls {

inline constexpr store::Block kCallBlock{GZELPVAR_KEY, GZELPVAR_SIZE};

// The block attached and locked for a scope.
using HeldCalls = store::Held<GZELPVar>;

inline bool valid_slot(int32_t index) {
    return static_cast<uint32_t>(index) <= CID_MAX_INDEX;
}
inline bool valid_list(unsigned list) {
    return list < CID_LIST_COUNT;
}

// Copies a fixed text field of n bytes: the text up to its NUL (at most n
// bytes), the rest zeroed, so no NUL stands after a full field. A NULL source
// gives an empty field.
inline void copy_fixed(char *dst, const char *src, size_t n) {
    size_t len = src ? strnlen(src, n) : 0;
    if (len) memcpy(dst, src, len);
    memset(dst + len, 0, n - len);
}

// A list's header is the start of the list in the block.
inline CidList &list_of(CidListHeader *header) {
    return *reinterpret_cast<CidList *>(header);
}

// Walks a chain from its first slot, calling fn(slot) until fn returns false,
// the chain ends (an index above 98) or 99 steps were made: a damaged chain
// cannot keep a walk running.
template <typename Fn>
void walk_chain(const CidList &list, int32_t first, Fn fn) {
    int32_t slot = first;
    for (int steps = 0; valid_slot(slot) && steps < CID_MAX_ENTRIES; ++steps) {
        int32_t next = list.entries[slot].next;
        if (!fn(slot)) return;
        slot = next;
    }
}

// --- lists (cid_list.cpp) ---------------------------------------------------

// The next transaction number of each list, in the process that loaded or
// cleared the lists.
extern int gCidTransId[CID_LIST_COUNT];

// Resets a list to the empty form: every slot free, chained in slot order.
void SIG3GUI_InitCallListV1(CidList &list);
// Gives every entry its transaction id, in chain order (lists 0 to 2).
void SIG3GUI_InitTransId(CidList &list, int list_no);
// Gives the entry in slot its transaction id: that of the entry of the same
// number nearest the head, or a new one.
void SIG3GUI_GetTransId(CidList &list, int list_no, int32_t slot);

// The number of entries in the chain from head.
int chain_length(const CidList &list);

// --- loading (cid_load.cpp, cid_repair.cpp) --------------------------------

// Loads the four lists from directory (NULL stands for "") into a block the
// caller holds, and gives transaction ids.
void SIG3GUI_InitCallLogs(GZELPVar &block, const char *directory);
// Loads one list from path.
void SIG3GUI_InitCallList(CidList &list, int list_no, const char *path);

// Whether a list as loaded is whole: its two chains hold every slot once, the
// entries in use all in the first and read well, the free slots in the second.
bool chains_sound(const CidList &list, const bool (&read_well)[CID_MAX_ENTRIES]);
// Rebuilds a damaged list from the entries that read well: keeps the longest
// chain of them, starting at the header's head or at an entry no other one
// points to, and frees every other slot. The number of entries kept.
int salvage_list(CidList &list, const bool (&read_well)[CID_MAX_ENTRIES]);

// --- writing (cid_files.cpp) --------------------------------------------------

// The list's file name, and the file in "/etc/".
const char *call_log_name(int list_no);
const char *call_log_path(int list_no);
// Builds the whole file (the version line and all 99 entry lines); out holds
// kCallLogSize bytes. Also sets the header's version to 6.1.
void SIG3GUI_WriteAllEntries(CidList &list, char *out);
// Rewrites the whole file at path through a temporary file; on success the
// flush flag is cleared. 0 or -1 (logged).
int SIG3GUI_RewriteCallList(CidList &list, const char *path);
// Writes what an operation changed: the lines of slots and then the version
// line, in place. When the file is not whole (missing, cut) or the list's
// flush flag asks for more than these lines, the whole file is rewritten
// instead. 0 or -1 (logged).
int SIG3GUI_UpdateCallEntry(int list_no, CidList &list, const int32_t *slots, size_t count);
// Rewrites the lines of slots in place and nothing else, when the file is
// whole and no whole write is pending; the caller's next write covers the
// rest.
void write_lines_in_place(int list_no, const CidList &list, const int32_t *slots, size_t count);

// --- notices (cid_notice.cpp) ----------------------------------------------

// Tells call processing that list changed.
void send_list_changed(int list_no);

}  // namespace l4619::calls
