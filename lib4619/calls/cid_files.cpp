// Writing the call-log files: whole through a temporary file, or the lines
// an operation changed in place. An in-place write rewrites the entry lines
// first and the version line (head and free chain) last, so the version line
// never points at an entry that is not on flash yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib4619/calls/call_log_format.h"
#include "lib4619/calls/calls_internal.h"
#include "lib4619/common/full_io.h"
#include "lib4619/common/replace_file.h"
#include "lib4619/common/unique_fd.h"

namespace l4619::calls {

namespace {

// SIG3GUI_FileName: the files of the lists 0 to 3.
constexpr char SIG3GUI_FileName[CID_LIST_COUNT][40] = {"missedcalls.log", "placedcalls.log",
                                                       "recvedcalls.log", "intcomcalls.log"};
constexpr char kCallLogPaths[CID_LIST_COUNT][48] = {"/etc/missedcalls.log", "/etc/placedcalls.log",
                                                    "/etc/recvedcalls.log", "/etc/intcomcalls.log"};

// Only the process that keeps the history writes it; every process reads it.
constexpr mode_t kCallLogMode = 0644;

void set_current_version(CidListHeader &h) {
    h.majorVersion = CID_MAJOR_VERSION;
    h.minorVersion = CID_MINOR_VERSION;
}

// The file open for writing in place, when it is whole: a missing or cut
// file has no lines to rewrite where they belong.
UniqueFd open_whole(const char *path) {
    UniqueFd fd(open(path, O_WRONLY | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || st.st_size != static_cast<off_t>(kCallLogSize))
        return UniqueFd();
    return fd;
}

bool write_entry_lines(int fd, const CidList &list, const int32_t *slots, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int32_t slot = slots[i];
        if (!valid_slot(slot)) continue;
        char line[kEntryLineLen + 1];
        format_entry_line(line, list.entries[slot]);
        if (!pwrite_full(fd, line, kEntryLineLen, entry_offset(slot))) return false;
    }
    return true;
}

void log_write_failure(const char *path) {
    syslog(LOG_WARNING, "CID::write %s failed: %m\n", path);
}

}  // namespace

const char *call_log_path(int list_no) {
    return kCallLogPaths[list_no];
}

const char *call_log_name(int list_no) {
    return SIG3GUI_FileName[list_no];
}

void SIG3GUI_WriteAllEntries(CidList &list, char *out) {
    set_current_version(list.header);
    char version[kVersionLineLen + 1];
    format_version_line(version, list.header.head, list.header.freeHead);
    memcpy(out, version, kVersionLineLen);
    for (int slot = 0; slot < CID_MAX_ENTRIES; ++slot) {
        char line[kEntryLineLen + 1];
        format_entry_line(line, list.entries[slot]);
        memcpy(out + entry_offset(slot), line, kEntryLineLen);
    }
}

int SIG3GUI_RewriteCallList(CidList &list, const char *path) {
    static_assert(kCallLogSize < 64 * 1024, "the file is built on the stack");
    char content[kCallLogSize];
    SIG3GUI_WriteAllEntries(list, content);
    if (replace_file(path, content, sizeof content, kCallLogMode) != 0) {
        log_write_failure(path);
        return -1;
    }
    list.header.flush = 0;
    return 0;
}

int SIG3GUI_UpdateCallEntry(int list_no, CidList &list, const int32_t *slots, size_t count) {
    const char *path = call_log_path(list_no);
    // A pending whole write (the flush flag) covers changes beyond these
    // lines: doing it now keeps them, where a line write would leave the file
    // behind memory with nothing left to say so.
    if (list.header.flush) return SIG3GUI_RewriteCallList(list, path);
    UniqueFd fd = open_whole(path);
    if (!fd) return SIG3GUI_RewriteCallList(list, path);
    set_current_version(list.header);
    char version[kVersionLineLen + 1];
    format_version_line(version, list.header.head, list.header.freeHead);
    if (!write_entry_lines(fd.get(), list, slots, count) ||
        !pwrite_full(fd.get(), version, kVersionLineLen, 0) || fdatasync(fd.get()) != 0) {
        log_write_failure(path);
        return -1;
    }
    return 0;
}

void write_lines_in_place(int list_no, const CidList &list, const int32_t *slots, size_t count) {
    if (list.header.flush) return;
    const char *path = call_log_path(list_no);
    UniqueFd fd = open_whole(path);
    if (fd && !write_entry_lines(fd.get(), list, slots, count)) log_write_failure(path);
}

}  // namespace l4619::calls
