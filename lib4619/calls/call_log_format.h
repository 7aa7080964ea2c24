// The call-log file format: one version line, then one fixed-width entry line
// per slot 0 to 98. Every field has a fixed width, so every line has a fixed
// length and entry line n always begins at 26 + 335 * n: an entry can be
// rewritten in place. Pure text work, no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lib4619/calls/call_history.h"

namespace l4619::calls {

inline constexpr size_t kVersionLineLen = 26;
inline constexpr size_t kEntryLineLen = 335;
inline constexpr size_t kCallLogSize = kVersionLineLen + kEntryLineLen * CID_MAX_ENTRIES;
static_assert(kCallLogSize == 33191);

// Where entry line slot begins in the file.
constexpr long entry_offset(int slot) {
    return static_cast<long>(kVersionLineLen + kEntryLineLen * static_cast<size_t>(slot));
}

// The widths of the text fields: a 33-byte field holds 32 characters, a
// 40-byte one 39.
inline constexpr size_t kNumberWidth = 32;
inline constexpr size_t kNameWidth = 39;

// Writes text (read from a field of field_size bytes, which need not hold a
// NUL) escaped into out, at most width characters and a NUL: a comma or a
// backslash becomes a backslash and the character, a newline is dropped, and
// an escaped pair that does not fit ends the text. The length written.
size_t SIG3GUI_FormatLogStr(char *out, const char *text, size_t field_size, size_t width);

// A cursor over one line as read from the file.
struct LineCursor {
    const char *at;
    const char *end;  // the end of the line as read (its newline included, if any)
};

// Reads one text field into dst (width characters and a NUL), undoing the
// escapes, and moves the cursor past the field's comma.
void SIG3GUI_GetNextStr(LineCursor &cursor, char *dst, size_t width);
// Reads one integer field: a field that begins with '-' reads as -1, an
// empty one as 0, any other as its decimal value (saturated); moves past the
// field's comma.
int32_t SIG3GUI_GetNextInt(LineCursor &cursor);

// The version line "vers: MAJ,MIN,HEAD,FREE\n" with major 6 and minor 1, and
// its NUL; always 26 characters.
void format_version_line(char (&out)[kVersionLineLen + 1], int32_t head, int32_t free_slot);
// An entry line of the 20 fields and its NUL; always 335 characters, since
// every integer is clamped to its field's width and every text escaped and
// cut to its width.
void format_entry_line(char (&out)[kEntryLineLen + 1], const CidEntry &entry);

struct VersionLine {
    int32_t major = 0, minor = 0, head = 0, free_slot = 0;
};
// Reads a line that begins with 'v'.
VersionLine parse_version_line(const char *line, size_t len);

// Reads an entry line into entry (zeroed first; an empty phone takes s_phone).
// True when the line reads well: exactly the 20 fields at their fixed places,
// each integer a number, and the newline at 334.
bool parse_entry_line(const char *line, size_t len, CidEntry &entry);

// What reading a call-log file found.
struct CallLogLines {
    VersionLine version{CID_MAJOR_VERSION, CID_MINOR_VERSION, 0, 0};
    int entry_lines = 0;
    bool read_well[CID_MAX_ENTRIES] = {};
};

// Reads the version line and up to 99 entry lines of up to 511 characters
// (a longer line comes in pieces, each read as a line and none reading well)
// into list, each entry line into the slot its first field names. Reading
// stops at a version line of another major version or with head equal to
// free.
CallLogLines read_call_log(FILE *f, CidList &list);

}  // namespace l4619::calls
