// Record file lines as the format describes them, built by the tests on
// their own: each text escaped and right-aligned in 2 c + 9 columns, each
// number in 10, every field ended by a comma and the last by the newline.
#pragma once

#include <cstdio>
#include <string>

#include "lib4619/directory/directory_block.h"

namespace dir_test {

inline std::string text_field(const std::string &value, size_t capacity) {
    std::string escaped;
    for (char c : value) {
        if (c == ',' || c == '/' || c == '\n') escaped += '/';
        escaped += c == '\n' ? 'n' : c;
    }
    size_t columns = 2 * capacity + 9;
    return std::string(columns - escaped.size(), ' ') + escaped + ",";
}

inline std::string number_field(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%10u,", v);
    return buf;
}

// The line of r with the flags given (the file never holds the mark).
inline std::string line_of(const PerdirRecord &r, uint32_t flags) {
    std::string line =
        text_field(r.firstName, 63) + text_field(r.lastName, 63) + text_field(r.nickname, 63) +
        text_field(r.jobTitle, 31) + text_field(r.company, 63) + text_field(r.street, 63) +
        text_field(r.city, 31) + text_field(r.state, 31) + text_field(r.postalCode, 15) +
        text_field(r.country, 31) + text_field(r.email, 31) + number_field(r.itemId) +
        number_field(r.freeLink) + number_field(flags) + number_field(r.defaultPhone) +
        number_field(r.modTime) + number_field(r.reserved712);
    for (int k = 0; k < 4; ++k) line += text_field(r.phone[k], 31) + number_field(r.spddial[k]);
    line += text_field(r.im, 31) + text_field(r.uid, 31);
    line.back() = '\n';
    return line;
}

inline const std::string kVersion03 = "v   0,   3\n";

}  // namespace dir_test
