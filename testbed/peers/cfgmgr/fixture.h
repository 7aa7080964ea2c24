// Fixture images: the values a test (or the simulated handset) wants in the
// store, one field per line, written at the offsets of this stand-in's own
// layout table:
//
//   REGION[SLOT] OFFSET KIND VALUE
//
// REGION is a name of layout.h ("netprofile", "syslog", ...), [SLOT] only for
// the four-slot regions (default 0), OFFSET the byte offset in the record
// (decimal or 0x hex). KIND and VALUE:
//   u8 | u16 | u32 | i32 N    a little-endian integer (decimal or 0x hex)
//   f32 X                     a 32-bit float
//   ip A.B.C.D                an IPv4 address, first octet at the lowest byte
//   text "..."                the text and its NUL (escapes \\ \" \n \t \xHH)
//   fill BYTE COUNT           COUNT copies of BYTE (an unterminated text, say)
//   hex HEXDIGITS             raw bytes
// Blank lines and lines starting with '#' are skipped. A write that would
// leave its record is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

// Applies one line to the store image (kStoreSize bytes). false with a
// reason in error when the line is malformed or out of bounds.
bool apply_fixture_line(uint8_t *store, std::string_view line, std::string &error);

// Applies every line of a fixture file; stops at the first bad line with
// "FILE:LINE: reason". count receives the number of fields written.
bool load_fixture(uint8_t *store, const std::string &path, int &count, std::string &error);

}  // namespace standin
