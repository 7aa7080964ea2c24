// The record file's text format, pure text work: the version line, then one
// fixed-width line per contact slot, so that a changed contact is rewritten
// in place by one write. Line n begins at 11 + 1622 n.
//
// A line is 27 fields, each ended by a comma (the last by the newline). A
// text field of capacity c is the text with ',', '/' and a newline escaped
// ("/,", "//", "/n"), right-aligned in 2 c + 9 columns; a number field is
// the value in decimal, unsigned, right-aligned in 10 columns. Every field
// so has a fixed width, and a line one fixed length.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "lib4619/directory/directory_block.h"

namespace l4619::directory {

inline constexpr size_t kVersionLineLen = 11;
inline constexpr size_t kRecordLineLen = 1622;
inline constexpr int kFileMajor = 0, kFileMinor = 3;
// Where a line's item id (10 columns) begins.
inline constexpr size_t kItemIdColumn = 1080, kNumberColumns = 10;

// Where slot's line begins in a file whose version line is version_len long.
constexpr off_t line_offset(unsigned slot, size_t version_len = kVersionLineLen) {
    return static_cast<off_t>(version_len + kRecordLineLen * slot);
}

// "v   0,   3\n" and its NUL.
void gDir_writeVersion(char (&out)[kVersionLineLen + 1]);

// What a first line that begins with 'v' says: two numbers after the 'v',
// separated by a comma, each after optional blanks (as atoi reads them).
struct FileVersion {
    int major = 0, minor = 0;
};
FileVersion parse_version_line(const char *line, size_t len);

// The line of rec, newline included, and a NUL. A deleted contact's item id
// is written as 0; the display phone and the marks are not stored.
void gDir_writePerdirRec(char (&out)[kRecordLineLen + 1], const PerdirRecord &rec);

// What a line read from the file holds.
enum class LineKind {
    record,   // a well-formed line: rec holds it
    empty,    // all NUL bytes: a hole left by a write beyond the end
    damaged,  // anything else: not the fixed shape, or a number out of range
};
// Parses len bytes (one line's worth) into rec, zeroed first. Flags are taken
// as they stand (the caller drops the marks).
LineKind gDir_readPerdirRec(const char *line, size_t len, PerdirRecord &rec);
// Reads a number field's 10 columns; false when they hold no number.
bool read_number_columns(const char *columns, uint32_t &value);

}  // namespace l4619::directory
