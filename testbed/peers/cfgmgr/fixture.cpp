/*
 * Turns lines of text into bytes and writes them into a store image the caller owns. load_fixture
 * hands each line to apply_fixture_line, which takes words off the front of a shrinking view:
 * region and slot, offset, then kind, leaving the value for encode. The bytes are gathered in a
 * vector and copied only after the size check, so a refused line changes nothing in the store.
 * Failures come back as false with a reason, to which load_fixture adds the path and line number.
 */
#include "testbed/peers/cfgmgr/fixture.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "testbed/peers/cfgmgr/layout.h"

namespace standin {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Takes the next word off the front of s and leaves s just behind it; the word is empty when only
// blanks remain. Both are views, so the underlying text has to outlive them.
std::string_view next_word(std::string_view &s) {
    s = trim(s);
    size_t end = 0;
    while (end < s.size() && !isspace(static_cast<unsigned char>(s[end]))) ++end;
    std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

bool parse_number(std::string_view word, long long &out) {
    if (word.empty()) return false;
    std::string w(word);
    char *end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so a stale value
    // would make a good number fail.
    errno = 0;
    // Base 0 lets the prefix choose the base: 0x10 gives 16, 10 gives ten and 010, being octal,
    // gives 8.
    out = strtoll(w.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse_text(std::string_view s, std::vector<uint8_t> &out, std::string &error) {
    s = trim(s);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
        error = "text wants a double-quoted value";
        return false;
    }
    s = s.substr(1, s.size() - 2);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\\') {
            out.push_back(static_cast<uint8_t>(c));
            continue;
        }
        // A value such as "a\" ends up here: its last quote was taken as the closing one, which
        // leaves the backslash nothing to escape.
        if (++i == s.size()) {
            error = "text ends in a backslash";
            return false;
        }
        switch (s[i]) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case '\\': out.push_back('\\'); break;
            case '"': out.push_back('"'); break;
            case 'x': {
                // A digit past the end counts as -1, so a cut-off escape is refused without
                // reading beyond the text. For \x41 the byte is 4 * 16 + 1 = 65, and i then skips
                // both digits.
                int hi = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
                int lo = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "\\x wants two hex digits";
                    return false;
                }
                out.push_back(static_cast<uint8_t>(hi * 16 + lo));
                i += 2;
                break;
            }
            default: error = "unknown escape"; return false;
        }
    }
    out.push_back(0);
    return true;
}

void put_le(std::vector<uint8_t> &out, unsigned long long v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bytes a KIND VALUE pair stands for.
bool encode(std::string_view kind, std::string_view rest, std::vector<uint8_t> &out,
            std::string &error) {
    // Text gets the whole rest of the line because its value may contain blanks; the other kinds
    // read single words, so hex digits have to stand together.
    if (kind == "text") return parse_text(rest, out, error);
    std::string_view value = next_word(rest);
    long long n = 0;
    if (kind == "u8" || kind == "u16" || kind == "u32" || kind == "i32") {
        if (!parse_number(value, n)) {
            error = "bad number";
            return false;
        }
        int width = kind == "u8" ? 1 : kind == "u16" ? 2 : 4;
        long long lo = kind == "i32" ? INT32_MIN : 0;
        long long hi = width == 1 ? 0xFF : width == 2 ? 0xFFFF : kind == "i32" ? INT32_MAX : 0xFFFFFFFFLL;
        if (n < lo || n > hi) {
            error = "number out of range for its kind";
            return false;
        }
        // The range check has passed, so the low bytes hold the whole value. A negative one keeps
        // its two's complement form: i32 -2 is written as FE FF FF FF.
        put_le(out, static_cast<unsigned long long>(n), width);
        return true;
    }
    if (kind == "f32") {
        std::string w(value);
        char *end = nullptr;
        float f = strtof(w.c_str(), &end);
        if (w.empty() || *end != '\0') {
            error = "bad float";
            return false;
        }
        uint32_t bits;
        // Copies the float's bit pattern rather than converting its value: 1.0 becomes 0x3F800000,
        // written as 00 00 80 3F.
        memcpy(&bits, &f, sizeof bits);
        put_le(out, bits, 4);
        return true;
    }
    if (kind == "ip") {
        in_addr a{};
        if (inet_pton(AF_INET, std::string(value).c_str(), &a) != 1) {
            error = "bad IPv4 address";
            return false;
        }
        const auto *b = reinterpret_cast<const uint8_t *>(&a.s_addr);
        out.insert(out.end(), b, b + 4);
        return true;
    }
    if (kind == "fill") {
        long long count = 0;
        // COUNT is capped at the store size before assign allocates anything; the tighter limit of
        // the record is checked in apply_fixture_line.
        if (!parse_number(value, n) || n < 0 || n > 0xFF || !parse_number(next_word(rest), count) ||
            count < 0 || count > static_cast<long long>(kStoreSize)) {
            error = "fill wants BYTE COUNT";
            return false;
        }
        out.assign(static_cast<size_t>(count), static_cast<uint8_t>(n));
        return true;
    }
    if (kind == "hex") {
        if (value.size() % 2) {
            error = "hex wants pairs of digits";
            return false;
        }
        for (size_t i = 0; i < value.size(); i += 2) {
            int hi = hex_digit(value[i]), lo = hex_digit(value[i + 1]);
            if (hi < 0 || lo < 0) {
                error = "bad hex digit";
                return false;
            }
            out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return true;
    }
    error = "unknown kind '" + std::string(kind) + "'";
    return false;
}

}  // namespace

bool apply_fixture_line(uint8_t *store, std::string_view line, std::string &error) {
    line = trim(line);
    if (line.empty() || line.front() == '#') return true;

    std::string_view target = next_word(line);
    int slot = 0;
    size_t bracket = target.find('[');
    std::string_view name = target.substr(0, bracket);
    if (bracket != std::string_view::npos) {
        long long s;
        // Testing for the closing bracket first also protects the length sum, which would wrap for
        // "wlan[". For "wlan[2]" it is 7 - 4 - 2 = 1, leaving "2".
        if (target.back() != ']' ||
            !parse_number(target.substr(bracket + 1, target.size() - bracket - 2), s)) {
            error = "bad slot in '" + std::string(target) + "'";
            return false;
        }
        slot = static_cast<int>(s);
    }
    const Region *region = find_region(name);
    if (!region) {
        error = "unknown region '" + std::string(name) + "'";
        return false;
    }
    if (slot < 0 || slot >= region->slots) {
        error = "slot out of range";
        return false;
    }
    long long offset;
    if (!parse_number(next_word(line), offset) || offset < 0) {
        error = "bad offset";
        return false;
    }
    std::string_view kind = next_word(line);
    std::vector<uint8_t> bytes;
    if (!encode(kind, line, bytes, error)) return false;
    // A text's NUL counts too: at offset 0 of the 64-byte profile-name record, 63 characters fit
    // and 64 are refused.
    if (static_cast<size_t>(offset) + bytes.size() > region->size) {
        error = "write leaves the record";
        return false;
    }
    // For netprofile[1] at offset 4 the target is 5244 + 1 * 144 + 4 = 5392.
    memcpy(store + store_offset(*region, slot, static_cast<size_t>(offset)), bytes.data(),
           bytes.size());
    return true;
}

bool load_fixture(uint8_t *store, const std::string &path, int &count, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    count = 0;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string why;
        std::string_view t = trim(line);
        // Lines applied before a bad one stay in the store, and count then tells how many fields
        // they wrote.
        if (!apply_fixture_line(store, line, why)) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (!t.empty() && t.front() != '#') ++count;
    }
    return true;
}

}  // namespace standin
