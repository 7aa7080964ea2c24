// Loading the record file into the block. Line n is read at its fixed place
// in the file, so a damaged line (cut, overwritten, a byte lost) is skipped
// without moving the lines after it; a file that cannot be loaded, or only
// in part, is kept aside before the first write can overwrite it.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib4619/calls/call_state.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/record_file.h"
#include "lib4619/directory/record_line.h"
#include "lib4619/directory/sync.h"

namespace l4619::directory {

namespace {

// This process's load: the file, the next line, the length of the file's
// version line (where the lines begin), and whether a copy was kept.
struct Load {
    int fd = -1;
    unsigned line = 0;
    size_t version_len = kVersionLineLen;
    bool kept = false;
};
Load gLoad;

void keep_once(const char *why) {
    if (gLoad.kept) return;
    gLoad.kept = true;
    keep_record_file(why);
}

void load_line(DirectoryBlock *base, unsigned line, const char *text, size_t len) {
    PerdirRecord rec;
    switch (gDir_readPerdirRec(text, len, rec)) {
        case LineKind::empty:
            return;
        case LineKind::damaged:
            syslog(LOG_ERR, "directory: line %u of %s damaged: skipped\n", line, kRecordFile);
            keep_once("has damaged lines");
            // Its place is rewritten (empty, or with the contact that takes the
            // slot), so the damage is not met again at the next start.
            if (line < PERDIR_SLOTS) perdir_mark_for_flash_write(base, line);
            return;
        case LineKind::record:
            break;
    }
    if (rec.itemId == 0 || (rec.flags & PERDIR_FLAG_DELETED)) return;
    rec.flags &= static_cast<uint16_t>(~PERDIR_FLAG_MARKED);  // marks belong to the block
    uint8_t spddial[PERDIR_PHONES];
    memcpy(spddial, rec.spddial, sizeof spddial);
    uint32_t id =
        perdir_new_entry(base, rec.itemId, static_cast<int>(line), &rec, base->rewriteFile);
    if (id == 0) {
        syslog(LOG_WARNING, "directory: the contact of line %u of %s was refused\n", line,
               kRecordFile);
        return;
    }
    for (unsigned k = 0; k < PERDIR_PHONES; ++k)
        if (spddial[k] != 0) spddial_new_entry(base, spddial[k], id, k, 0);
}

// What lies beyond the last slot's line cannot be a line of this file.
void check_end(unsigned line) {
    char byte;
    if (pread(gLoad.fd, &byte, 1, line_offset(line, gLoad.version_len)) == 1) {
        syslog(LOG_ERR, "directory: %s goes on after line %u: ignored\n", kRecordFile, line - 1);
        keep_once("is too long");
    }
}

// The length of the version line of a file that will be loaded, 0 for one
// that will not.
size_t loadable_version_line(int fd) {
    char first[kLineBufferSize];
    ssize_t n = pread(fd, first, sizeof first, 0);
    if (n <= 0 || first[0] != 'v') return 0;
    const void *newline = memchr(first, '\n', static_cast<size_t>(n));
    if (!newline) return 0;
    auto len = static_cast<size_t>(static_cast<const char *>(newline) - first + 1);
    return parse_version_line(first, len).major == kFileMajor ? len : 0;
}

}  // namespace

uint32_t highest_item_id_in_file() {
    UniqueFd fd(open(kRecordFile, O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    size_t version_len = loadable_version_line(fd.get());
    if (version_len == 0) return 0;
    uint32_t highest = 0;
    for (unsigned line = 0; line < PERDIR_SLOTS; ++line) {
        char columns[kNumberColumns];
        off_t at = line_offset(line, version_len) + static_cast<off_t>(kItemIdColumn);
        if (pread(fd.get(), columns, sizeof columns, at) != static_cast<ssize_t>(sizeof columns))
            break;
        uint32_t id;
        if (read_number_columns(columns, id) && id > highest) highest = id;
    }
    return highest;
}

bool loading_here() {
    return gLoad.fd >= 0;
}

void end_load() {
    if (gLoad.fd >= 0) close(gLoad.fd);
    gLoad = Load{};
}

void begin_load(DirectoryBlock *base) {
    end_load();
    base->rewriteFile = 1;
    base->syncState = GDIR_SYNC_IN_STEP;
    int fd = open(kRecordFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
        syslog(LOG_ERR, "directory: cannot read %s: %m\n", kRecordFile);
        keep_once("cannot be read");
    }
    if (fd >= 0) {
        char first[kLineBufferSize];
        ssize_t n = pread(fd, first, sizeof first, 0);
        const char *newline =
            n > 0 ? static_cast<const char *>(memchr(first, '\n', static_cast<size_t>(n)))
                  : nullptr;
        if (n > 0 && (first[0] != 'v' || !newline)) {
            keep_once("has no version line");
        } else if (n > 0) {
            auto len = static_cast<size_t>(newline - first + 1);
            FileVersion v = parse_version_line(first, len);
            // A version line of another length puts the lines elsewhere: they
            // are read where they are and written back in the current layout.
            bool current = v.major == kFileMajor && v.minor == kFileMinor && len == kVersionLineLen;
            base->rewriteFile = current ? 0 : 1;
            if (v.major == kFileMajor) {
                gLoad.fd = fd;
                gLoad.version_len = len;
                fd = -1;
                base->syncState = GDIR_SYNC_LOADING;
            } else {
                char why[48];
                snprintf(why, sizeof why, "is of version %d.%d", v.major, v.minor);
                keep_once(why);
            }
        }
        if (fd >= 0) close(fd);
    }
    spddial_new_entry(base, 1, 0, 0, 0);
}

LoadStep load_records(DirectoryBlock *base, int limit, bool yield) {
    if (gLoad.fd < 0 || !ensure_line_buffer()) return LoadStep::done;
    for (int read = 1;; ++read) {
        unsigned line = gLoad.line;
        if (line >= PERDIR_SLOTS) {
            check_end(line);
            end_load();
            return LoadStep::done;
        }
        ssize_t n =
            pread(gLoad.fd, gDir_store_str, kRecordLineLen, line_offset(line, gLoad.version_len));
        if (n < 0) {
            syslog(LOG_ERR, "directory: cannot read line %u of %s: %m\n", line, kRecordFile);
            keep_once("cannot be read to its end");
        }
        if (n <= 0) {
            end_load();
            return LoadStep::done;
        }
        load_line(base, line, gDir_store_str, static_cast<size_t>(n));
        ++gLoad.line;
        if (static_cast<size_t>(n) < kRecordLineLen) {  // a cut last line: the end
            end_load();
            return LoadStep::done;
        }
        if (read == limit) return LoadStep::more;
        if (yield && getCurrentCallState() != CALL_STATE_IDLE) return LoadStep::paused;
    }
}

}  // namespace l4619::directory
