// The record file "/etc/perdir_list.rec" of this process: its handle, its
// line buffer, and the writes and reads the record file task and the flush
// make. Everything here runs with the directory block's lock held, which
// also keeps the threads of one process apart.
//
// A changed contact's line is rewritten in place, so a cut write can damage
// that line only; the version line is written only with the whole file. A
// whole-file write (a new file, a file of another version, after the
// directory was deleted) goes to a temporary file that replaces the old one
// once it is complete and synced, so the old file stands until then.
#pragma once

#include <cstddef>

#include "lib4619/directory/directory_block.h"

namespace l4619::directory {

inline constexpr char kKeptRecordFile[] = "/etc/perdir_list.rec.bad";
inline constexpr size_t kLineBufferSize = 2048;

// This process's record file opened for writing in place, -1 when none, and
// the buffer its lines are read into (allocated on first use and kept).
extern int gDir_fd;
extern char *gDir_store_str;

bool ensure_line_buffer();
// Opens the file for writing in place (it must exist): false when it cannot.
bool open_record_file();
void close_record_file();
// Empties the file (creating it when missing), for deleting everything.
void empty_record_file();

// Writes marked contacts through fd, from slot first on, at most limit of
// them (-1: all): each mark is cleared, and a deleted contact's slot freed,
// once its line is written. A line that cannot be written keeps its mark and
// ends the walk (logged).
struct FlashWrite {
    int next;     // the slot after the last one written, 256 at the end
    bool failed;  // a line could not be written
};
FlashWrite gDir_write_to_flash(DirectoryBlock *base, int fd, int first, int limit);
// Replaces the whole file by the version line and the lines of every slot
// up to the last one that holds a contact. On success
// every mark is cleared, deleted slots are freed and the rewrite flag is
// cleared; on failure (logged) nothing changes.
bool write_whole_file(DirectoryBlock *base);

// Keeps the record file as it is now as kKeptRecordFile, before anything can
// overwrite it; why says what was wrong with it. Logged.
void keep_record_file(const char *why);

}  // namespace l4619::directory
