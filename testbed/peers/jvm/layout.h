// The Java VM's side of its objects, from the handset's description of them
// rather than the library's headers, so a layout error in one cannot hide
// behind the same error in the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jvm {

// Every object is keyed with ftok of this directory and a letter.
constexpr const char kKeyDir[] = "/var/log";
constexpr int kDisplayLetter = 'M';
constexpr int kSemaphoreLetter = 'S';
constexpr int kTableLetter = 'N';

constexpr uint16_t kCommandPort = 13322;
constexpr const char kKeyboardPath[] = "/var/log/KEYBOARD";
constexpr const char kControlPath[] = "/var/tmp/jvm-standin.ctl";
constexpr const char kJournal[] = "/var/log/testbed/jvm";

// The display: 197 rows of 176 pixels, 2 bytes each.
constexpr size_t kDisplaySize = 197 * 176 * 2;

// The MIDlet state table: four rows, then 4 bytes nobody reads.
constexpr size_t kTableSize = 692;
constexpr size_t kRows = 4;
constexpr size_t kRowSize = 172;
constexpr size_t kStateAt = 0;  // 32-bit: 2 open, 3 paused, 0 after a reset
constexpr size_t kNameAt = 4;   // 140 bytes, NUL-terminated
constexpr size_t kNameSize = 140;
constexpr size_t kIdAt = 144;     // 32-bit suite id
constexpr size_t kPairsAt = 148;  // 3 x {32-bit, 32-bit}; second word -1: unused
constexpr size_t kPairs = 3;

}  // namespace jvm
