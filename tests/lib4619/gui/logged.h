// Log lines checked whole: the exact text (trailing newline and all) and the
// level it was sent at.
#pragma once

#include <string>

#include "testbed/lib/testbed.h"

// Waits until an entry since mark has exactly text at level.
inline bool logged(size_t mark, const std::string &text, int level) {
    return testbed::wait_until([&] {
        for (const auto &entry : testbed::Syslog::since(mark))
            if (entry.text == text && entry.level() == level) return true;
        return false;
    });
}

// How many entries since mark have exactly text at level, once everything
// sent before the call has reached the journal.
inline size_t logged_count(size_t mark, const std::string &text, int level) {
    testbed::Syslog::sync();
    size_t n = 0;
    for (const auto &entry : testbed::Syslog::since(mark))
        n += entry.text == text && entry.level() == level;
    return n;
}
