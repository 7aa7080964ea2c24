// XML text both ways: the entities of the exchange file's texts and the
// character references that carry every byte outside printable ASCII, and
// the numbers of its attributes and columns.
#include <climits>
#include <cstdio>
#include <cstring>

#include "lib4619/directory/exchange.h"

namespace l4619::directory {

namespace {

// perdir_xml_escape_table: used both ways. The apostrophe is only ever
// read: the writer quotes with double quotes, so it never needs escaping.
struct XmlEntity {
    char c;
    std::string_view entity;
};
constexpr XmlEntity perdir_xml_escape_table[] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}};
// perdir_escape_charset: what the writer escapes.
constexpr char perdir_escape_charset[] = "&\"<>";

// An empty view means the character has no entity. Both callers pass only characters from
// perdir_escape_charset, and each of those is in the table.
std::string_view perdir_get_escape_str(char c) {
    for (const XmlEntity &e : perdir_xml_escape_table)
        if (e.c == c) return e.entity;
    return {};
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// -1 marks a character that is no digit in the base; letters count only in base 16.
int digit_value(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d;
}

}  // namespace

// budget leaves out the terminator, so dst needs budget + 1 bytes. Plain runs are copied in one
// piece and may be cut at the budget, but an entity goes in whole or is left out.
size_t xml_escape(char *dst, std::string_view src, size_t budget) {
    size_t len = 0, i = 0;
    while (i < src.size() && budget > 0) {
        size_t next = src.find_first_of(perdir_escape_charset, i);
        if (next == std::string_view::npos) next = src.size();
        size_t chunk = next - i < budget ? next - i : budget;
        memcpy(dst + len, src.data() + i, chunk);
        len += chunk;
        budget -= chunk;
        i += chunk;
        // Stopping short of next means the budget cut the run. Otherwise src[i] is one of the
        // characters to escape.
        if (i < next || i == src.size()) break;
        std::string_view entity = perdir_get_escape_str(src[i++]);
        if (entity.size() < budget) {
            memcpy(dst + len, entity.data(), entity.size());
            len += entity.size();
            budget -= entity.size();
        }
    }
    dst[len] = '\0';
    return len;
}

// Here size includes the terminator, and with size 0 nothing is written at all. len stays below
// size, so size - len cannot wrap.
size_t xml_text_format(char *dst, std::string_view src, size_t size) {
    if (size == 0) return 0;
    size_t len = 0;
    for (char c : src) {
        auto b = static_cast<unsigned char>(c);
        char reference[8];
        std::string_view piece;
        // This branch must come before strchr, which would find a NUL byte in the charset's own
        // terminator. Byte 0xE9 becomes "&#233;"; the longest reference takes six characters and
        // its NUL.
        if (b < 0x20 || b > 0x7F) {
            int n = snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(b));
            piece = std::string_view(reference, static_cast<size_t>(n));
        } else if (strchr(perdir_escape_charset, c)) {
            piece = perdir_get_escape_str(c);
        } else {
            piece = std::string_view(&c, 1);
        }
        if (piece.size() < size - len) {
            memcpy(dst + len, piece.data(), piece.size());
            len += piece.size();
        }
    }
    dst[len] = '\0';
    return len;
}

// Reads what follows "&#": "65" and "x41" both give 65. 0 stands for a bad digit, a value over 255
// and a real zero alike.
int perdir_convert_ascii_value(std::string_view digits) {
    int base = 10;
    bool nonzero = false;
    unsigned value = 0;
    for (char c : digits) {
        if (c == ' ') continue;
        // The x may follow leading zeros, as in "0x41", but no other digit.
        if (c == 'x' && base == 10 && !nonzero) {
            base = 16;
            continue;
        }
        int d = digit_value(c, base);
        if (d < 0) return 0;
        nonzero |= d != 0;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (value > 255) return 0;
    }
    return static_cast<int>(value);
}

// The first four characters are enough to tell the five entities apart.
int perdir_find_escape_char(std::string_view text) {
    for (const XmlEntity &e : perdir_xml_escape_table)
        if (text.substr(0, 4) == e.entity.substr(0, 4)) return static_cast<unsigned char>(e.c);
    return 0;
}

// dst needs budget + 1 bytes. "a&#66;c" becomes "aBc".
size_t xml_decode(char *dst, std::string_view src, size_t budget) {
    size_t len = 0, i = 0;
    auto copy = [&](std::string_view text) {
        size_t n = text.size() < budget - len ? text.size() : budget - len;
        memcpy(dst + len, text.data(), n);
        len += n;
    };
    while (i < src.size() && len < budget) {
        size_t amp = src.find('&', i);
        // Without the npos test, amp + 1 would wrap to 0 and search from the start.
        size_t semi = amp == std::string_view::npos ? amp : src.find(';', amp + 1);
        // With no complete reference left, the rest is literal text, a lone '&' included.
        if (semi == std::string_view::npos) {
            copy(src.substr(i));
            break;
        }
        copy(src.substr(i, amp - i));
        // A character stored now would push the terminator past budget + 1 bytes.
        if (len == budget) break;
        std::string_view reference = src.substr(amp, semi - amp);  // from '&', without ';'
        // The named lookup gets the text with its ';', since "&lt;" and "&gt;" need it to fill
        // four characters.
        int c = reference.substr(0, 2) == "&#" ? perdir_convert_ascii_value(reference.substr(2))
                                               : perdir_find_escape_char(src.substr(amp));
        // An unknown or unreadable reference yields nothing: "a&foo;b" becomes "ab".
        if (c != 0) dst[len++] = static_cast<char>(c);
        i = semi + 1;
    }
    dst[len] = '\0';
    return len;
}

// Stops at the first non-digit, so " -12ab" gives -12 and a text without digits gives 0.
int read_int(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (blank(text[i]) || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Pinning at INT_MAX + 1 keeps long inputs from overflowing, and its negation is exactly
        // INT_MIN.
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value < INT_MIN ? INT_MIN : value);
}

// Unlike read_int, this refuses signs and trailing characters; n is untouched on failure.
bool read_whole_number(std::string_view text, unsigned &n) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked at each digit, so value cannot overflow: 4294967295 passes, 4294967296 fails.
        if (value > UINT32_MAX) return false;
    }
    n = static_cast<unsigned>(value);
    return true;
}

}  // namespace l4619::directory
