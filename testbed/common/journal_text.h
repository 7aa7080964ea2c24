// How the test bed's journals and control lines carry arbitrary bytes: text
// with backslash escapes (one message per line), or plain hex. Shared by the
// stand-ins, the interposer and the test library so that each journal is
// written and read by the same rules. Header-only: the interposer and the
// stand-ins link nothing of the test library.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace testbed::text {

// Backslash, tab and newline as \\, \t and \n; other control bytes and bytes
// from 0x7f up as \xHH; everything else as it is.
inline std::string escape(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The inverse of escape; an escape it does not know stands for its letter.
inline std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'n') {
            out += '\n';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 &&
                   hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Two lowercase hex digits a byte.
inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The inverse of hex; false (out unspecified) for an odd length or a byte
// that is not a hex digit.
inline bool unhex(std::string_view text, std::string &out) {
    out.clear();
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

inline std::string unhex(std::string_view text) {
    std::string out;
    unhex(text, out);
    return out;
}

// A journal line of the form "KIND key=value ...": its first word and its
// fields (a word without "=" is passed over).
struct FieldLine {
    std::string kind;
    std::map<std::string, std::string> fields;
};

inline FieldLine parse_fields(const std::string &line) {
    FieldLine out;
    std::istringstream in(line);
    in >> out.kind;
    std::string token;
    while (in >> token) {
        size_t eq = token.find('=');
        if (eq != std::string::npos) out.fields[token.substr(0, eq)] = token.substr(eq + 1);
    }
    return out;
}

}  // namespace testbed::text
