// Loading the call lists from their files when the call-state block is
// created. A missing file is created empty. A file of another major version,
// or whose version line is missing or has head equal to free, is of no known
// form and is recreated empty. A file of this version whose lines are
// damaged (too few, cut, unreadable, chains that do not hold together) keeps
// what reads well and is rewritten whole.
#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lib4619/calls/call_log_format.h"
#include "lib4619/calls/calls_internal.h"

namespace l4619::calls {

namespace {

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void recreate(CidList &list, const char *path) {
    SIG3GUI_InitCallListV1(list);
    SIG3GUI_RewriteCallList(list, path);
}

}  // namespace

void SIG3GUI_InitCallList(CidList &list, int /*list_no*/, const char *path) {
    memset(&list, 0, sizeof list);
    CidListHeader &h = list.header;
    h.majorVersion = CID_MAJOR_VERSION;
    h.minorVersion = CID_MINOR_VERSION;
    h.maxIndex = CID_MAX_INDEX;
    h.count = 0;

    // Unreadable is not absent: such a file is left for a person to look at,
    // and the list starts empty in memory.
    auto unreadable = [&] {
        syslog(LOG_WARNING, "CID::cannot read %s: %m\n", path);
        SIG3GUI_InitCallListV1(list);
    };
    File f(fopen(path, "re"));
    if (!f) {
        if (errno == ENOENT) return recreate(list, path);
        return unreadable();
    }
    CallLogLines r = read_call_log(f.get(), list);
    if (ferror(f.get())) return unreadable();
    f.reset();
    const VersionLine &v = r.version;
    h.majorVersion = v.major;
    h.minorVersion = v.minor;
    h.head = v.head;
    h.freeHead = v.free_slot;

    if (v.major != CID_MAJOR_VERSION || v.head == v.free_slot) {
        syslog(LOG_ERR, "CID::%s not accepted (version %d.%d, head %d, free %d): recreated empty\n",
               path, v.major, v.minor, v.head, v.free_slot);
        return recreate(list, path);
    }
    bool accepted = r.entry_lines == CID_MAX_ENTRIES && chains_sound(list, r.read_well);
    if (accepted) {
        h.count = static_cast<uint8_t>(chain_length(list));
        if (v.minor == CID_MINOR_VERSION) return;
        syslog(LOG_INFO, "CID::%s upgraded from version %d.%d\n", path, v.major, v.minor);
        SIG3GUI_RewriteCallList(list, path);
        return;
    }
    int kept = salvage_list(list, r.read_well);
    syslog(LOG_ERR, "CID::%s damaged (%d entry lines): kept %d entries\n", path, r.entry_lines,
           kept);
    SIG3GUI_RewriteCallList(list, path);
}

void SIG3GUI_InitCallLogs(GZELPVar &block, const char *directory) {
    if (!directory) directory = "";
    for (int n = 0; n < CID_LIST_COUNT; ++n) {
        gCidTransId[n] = 0;
        CidList &list = block.cidLists[n];
        char path[PATH_MAX];
        int len = snprintf(path, sizeof path, "%s%s", directory, call_log_name(n));
        if (len < 0 || static_cast<size_t>(len) >= sizeof path) {
            syslog(LOG_ERR, "CID::call log folder too long: %.64s...\n", directory);
            SIG3GUI_InitCallListV1(list);
            continue;
        }
        SIG3GUI_InitCallList(list, n, path);
        if (n != CID_LIST_INTERCOM) SIG3GUI_InitTransId(list, n);
    }
}

}  // namespace l4619::calls
