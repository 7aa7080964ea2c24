// Writing the record file: marked lines in place, or the whole file through
// a temporary file.
#include "lib4619/directory/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "lib4619/common/full_io.h"
#include "lib4619/common/replace_file.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/record_line.h"

namespace l4619::directory {

int gDir_fd = -1;
char *gDir_store_str = nullptr;

namespace {

static_assert(kLineBufferSize >= kRecordLineLen);

// Every handset process reads the file through the library; only the
// library writes it.
constexpr mode_t kRecordFileMode = 0644;
// The largest file worth copying aside: ten times what 256 lines take.
constexpr size_t kMaxKeptCopy = 10 * (kVersionLineLen + kRecordLineLen * PERDIR_SLOTS);

struct FreeDeleter {
    void operator()(char *p) const { free(p); }
};

// A line is on flash: its mark goes, and a deleted contact's slot is free.
void written(DirectoryBlock *base, unsigned slot) {
    PerdirRecord &c = base->slots[slot];
    c.flags &= static_cast<uint16_t>(~PERDIR_FLAG_MARKED);
    if (c.flags & PERDIR_FLAG_DELETED) {
        c.flags &= static_cast<uint16_t>(~PERDIR_FLAG_DELETED);
        perdir_free_entry(base, slot);
    }
}

bool copy_file(const char *from, const char *to) {
    UniqueFd in(open(from, O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0 || st.st_size < 0 ||
        static_cast<size_t>(st.st_size) > kMaxKeptCopy)
        return false;
    auto size = static_cast<size_t>(st.st_size);
    std::unique_ptr<char, FreeDeleter> data(static_cast<char *>(malloc(size ? size : 1)));
    if (!data || read_full(in.get(), data.get(), size) != size) return false;
    return replace_file(to, data.get(), size, kRecordFileMode) == 0;
}

}  // namespace

bool ensure_line_buffer() {
    if (!gDir_store_str) gDir_store_str = static_cast<char *>(malloc(kLineBufferSize));
    return gDir_store_str != nullptr;
}

bool open_record_file() {
    close_record_file();
    gDir_fd = open(kRecordFile, O_RDWR | O_CLOEXEC);
    return gDir_fd >= 0;
}

void close_record_file() {
    if (gDir_fd >= 0) close(gDir_fd);
    gDir_fd = -1;
}

void empty_record_file() {
    UniqueFd fd(open(kRecordFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kRecordFileMode));
    if (!fd) syslog(LOG_ERR, "directory: cannot empty %s: %m\n", kRecordFile);
}

FlashWrite gDir_write_to_flash(DirectoryBlock *base, int fd, int first, int limit) {
    if (!base || base->markedCount == 0) return {first, false};
    if (first < 0) first = 0;
    char line[kRecordLineLen + 1];
    for (int slot = first; slot < PERDIR_SLOTS; ++slot) {
        PerdirRecord &c = base->slots[slot];
        if (!(c.flags & PERDIR_FLAG_MARKED)) continue;
        gDir_writePerdirRec(line, c);
        if (!pwrite_full(fd, line, kRecordLineLen, line_offset(static_cast<unsigned>(slot)))) {
            // The contact stays marked: it is written again on the next try.
            syslog(LOG_ERR, "directory: cannot write line %d of %s: %m\n", slot, kRecordFile);
            return {slot, true};
        }
        written(base, static_cast<unsigned>(slot));
        if (base->markedCount > 0) --base->markedCount;
        // A limit of -1 writes every mark, whatever the count says.
        if (--limit == 0 || (limit > 0 && base->markedCount == 0)) return {slot + 1, false};
    }
    if (first == 0 && base->markedCount != 0) {
        // Every slot was passed and every mark written: the count was out of
        // step, and would keep the task opening the file for nothing.
        syslog(LOG_WARNING, "directory: %u marked contacts counted, none left\n",
               static_cast<unsigned>(base->markedCount));
        base->markedCount = 0;
    }
    return {PERDIR_SLOTS, false};
}

bool write_whole_file(DirectoryBlock *base) {
    // Up to the last contact: free and deleted slots beyond it have nothing
    // to say in a file written whole.
    int last = -1;
    for (int slot = 0; slot < PERDIR_SLOTS; ++slot)
        if (base->slots[slot].itemId != 0) last = slot;
    size_t size = kVersionLineLen + kRecordLineLen * static_cast<size_t>(last + 1);
    std::unique_ptr<char, FreeDeleter> data(static_cast<char *>(malloc(size + 1)));
    if (!data) {
        syslog(LOG_ERR, "directory: no memory to write %s\n", kRecordFile);
        return false;
    }
    char version[kVersionLineLen + 1];
    gDir_writeVersion(version);
    memcpy(data.get(), version, kVersionLineLen);
    for (int slot = 0; slot <= last; ++slot) {
        char line[kRecordLineLen + 1];
        gDir_writePerdirRec(line, base->slots[slot]);
        memcpy(data.get() + line_offset(static_cast<unsigned>(slot)), line, kRecordLineLen);
    }
    if (replace_file(kRecordFile, data.get(), size, kRecordFileMode) != 0) {
        syslog(LOG_ERR, "directory: cannot write %s: %m\n", kRecordFile);
        return false;
    }
    for (unsigned slot = 0; slot < PERDIR_SLOTS; ++slot) written(base, slot);
    base->markedCount = 0;
    base->lowestMarked = PERDIR_SLOTS;
    base->rewriteFile = 0;
    // A handle still open on the old file would write where no one reads.
    close_record_file();
    return true;
}

void keep_record_file(const char *why) {
    // A copy, since a file that loaded in part is then written in place; a
    // link where the file cannot be read (such a file is only ever replaced
    // whole, which leaves the linked one as it is).
    unlink(kKeptRecordFile);
    if (copy_file(kRecordFile, kKeptRecordFile) || link(kRecordFile, kKeptRecordFile) == 0) {
        syslog(LOG_ERR, "directory: %s %s: kept as %s\n", kRecordFile, why, kKeptRecordFile);
        return;
    }
    syslog(LOG_ERR, "directory: %s %s, and cannot be kept as %s: %m\n", kRecordFile, why,
           kKeptRecordFile);
}

}  // namespace l4619::directory
