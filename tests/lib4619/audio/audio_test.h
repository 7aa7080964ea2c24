// What the audio tests share: request bytes written out independently of
// the library, and log lines checked whole.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "testbed/lib/audio_standin.h"
#include "testbed/lib/testbed.h"

namespace audiotest {

// 32-bit little-endian words as bytes.
inline std::string words(std::initializer_list<uint32_t> values) {
    std::string out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The text lines (trailing newline and all) logged since mark at level.
inline std::vector<std::string> logged_at(size_t mark, int level) {
    testbed::Syslog::sync();
    std::vector<std::string> out;
    for (const auto &e : testbed::Syslog::since(mark))
        if (e.level() == level && e.text.rfind("testbed-sync ", 0) != 0) out.push_back(e.text);
    return out;
}

// Whether exactly text was logged since mark at level (waits for it a while).
inline bool logged(size_t mark, const std::string &text, int level) {
    return testbed::wait_until([&] {
        for (const auto &e : testbed::Syslog::since(mark))
            if (e.text == text && e.level() == level) return true;
        return false;
    });
}

// Whether any line since mark contains needle (after a sync).
inline bool logged_containing(size_t mark, const std::string &needle) {
    testbed::Syslog::sync();
    return !testbed::Syslog::matching(mark, needle).empty();
}

}  // namespace audiotest
