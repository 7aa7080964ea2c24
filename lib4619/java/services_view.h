// Reading the phone services settings for the MIDlet suites among them:
// the record on the heap, and the entries' texts bounded whatever the
// record holds.
#pragma once

#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include "lib4619/common/text.h"
#include "lib4619/config/settings.h"
#include "lib4619/config/store.h"

namespace l4619::java {

inline constexpr int kMidletCategory = 1;

// The services record is 41868 bytes: too much for the stack of a thread
// that may be small.
using Services = std::unique_ptr<ServicesSettings>;

// The services settings as stored, or none when they cannot be read (or
// the memory for them is missing).
inline Services read_services() {
    Services s(new (std::nothrow) ServicesSettings{});
    if (s && !getServicesSettings(s.get())) s.reset();
    return s;
}

// A field of an entry as a terminated text.
template <size_t N>
struct EntryText {
    explicit EntryText(const char (&field)[N]) { copy_field(text, N + 1, field, N); }
    char text[N + 1];
};

// A suite id's number: decimal, leading blanks and a sign allowed, up to the
// first non-digit (0 when there is none); beyond int it is held at its limit.
inline int suite_number(const char *text) {
    long long v = strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace l4619::java
