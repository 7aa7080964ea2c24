#include "lib4619/directory/record_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace l4619::directory {

namespace {

enum class Kind { text, number };
struct Field {
    Kind kind;
    size_t offset;  // in PerdirRecord
    size_t size;    // the member's bytes: a text's field size, a number's width
};

constexpr Field text_field(size_t offset, size_t size) {
    return {Kind::text, offset, size};
}
constexpr Field number_field(size_t offset, size_t size) {
    return {Kind::number, offset, size};
}

// The 27 fields of a line, in file order.
constexpr Field kFields[] = {
    text_field(offsetof(PerdirRecord, firstName), sizeof(PerdirRecord::firstName)),
    text_field(offsetof(PerdirRecord, lastName), sizeof(PerdirRecord::lastName)),
    text_field(offsetof(PerdirRecord, nickname), sizeof(PerdirRecord::nickname)),
    text_field(offsetof(PerdirRecord, jobTitle), sizeof(PerdirRecord::jobTitle)),
    text_field(offsetof(PerdirRecord, company), sizeof(PerdirRecord::company)),
    text_field(offsetof(PerdirRecord, street), sizeof(PerdirRecord::street)),
    text_field(offsetof(PerdirRecord, city), sizeof(PerdirRecord::city)),
    text_field(offsetof(PerdirRecord, state), sizeof(PerdirRecord::state)),
    text_field(offsetof(PerdirRecord, postalCode), sizeof(PerdirRecord::postalCode)),
    text_field(offsetof(PerdirRecord, country), sizeof(PerdirRecord::country)),
    text_field(offsetof(PerdirRecord, email), sizeof(PerdirRecord::email)),
    number_field(offsetof(PerdirRecord, itemId), 4),
    number_field(offsetof(PerdirRecord, freeLink), 4),
    number_field(offsetof(PerdirRecord, flags), 2),
    number_field(offsetof(PerdirRecord, defaultPhone), 2),
    number_field(offsetof(PerdirRecord, modTime), 4),
    number_field(offsetof(PerdirRecord, reserved712), 4),
    text_field(offsetof(PerdirRecord, phone[0]), sizeof(PerdirRecord::phone[0])),
    number_field(offsetof(PerdirRecord, spddial[0]), 1),
    text_field(offsetof(PerdirRecord, phone[1]), sizeof(PerdirRecord::phone[0])),
    number_field(offsetof(PerdirRecord, spddial[1]), 1),
    text_field(offsetof(PerdirRecord, phone[2]), sizeof(PerdirRecord::phone[0])),
    number_field(offsetof(PerdirRecord, spddial[2]), 1),
    text_field(offsetof(PerdirRecord, phone[3]), sizeof(PerdirRecord::phone[0])),
    number_field(offsetof(PerdirRecord, spddial[3]), 1),
    text_field(offsetof(PerdirRecord, im), sizeof(PerdirRecord::im)),
    text_field(offsetof(PerdirRecord, uid), sizeof(PerdirRecord::uid)),
};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];
static_assert(kFieldCount == 27);

// Columns of a field, its comma not included: every character of a full
// text escaped still fits, with room to spare.
constexpr size_t columns(const Field &f) {
    return f.kind == Kind::number ? kNumberColumns : 2 * (f.size - 1) + 9;
}

constexpr size_t line_length() {
    size_t n = 0;
    for (const Field &f : kFields) n += columns(f) + 1;
    return n;
}
static_assert(line_length() == kRecordLineLen);

constexpr size_t column_of(size_t field) {
    size_t n = 0;
    for (size_t i = 0; i < field; ++i) n += columns(kFields[i]) + 1;
    return n;
}
static_assert(kFields[11].offset == offsetof(PerdirRecord, itemId));
static_assert(column_of(11) == kItemIdColumn);

constexpr char kEscape = '/';

bool needs_escape(char c) {
    return c == ',' || c == kEscape || c == '\n';
}

// --- writing -----------------------------------------------------------------

// The line being built: fields are appended right-aligned in their columns.
struct LineBuilder {
    char *at;

    void pad_to(const char *text, size_t len, size_t width) {
        memset(at, ' ', width - len);
        memcpy(at + width - len, text, len);
        at += width;
        *at++ = ',';
    }
};

void gDir_formatStr(LineBuilder &line, const char *field, size_t size) {
    char escaped[2 * 63 + 1];
    size_t len = 0;
    for (size_t i = 0; i < size - 1 && field[i] != '\0'; ++i) {
        char c = field[i];
        if (needs_escape(c)) escaped[len++] = kEscape;
        escaped[len++] = c == '\n' ? 'n' : c;
    }
    line.pad_to(escaped, len, columns(text_field(0, size)));
}

void gDir_formatInt(LineBuilder &line, uint32_t value) {
    char digits[kNumberColumns + 1];
    int len = snprintf(digits, sizeof digits, "%u", value);
    line.pad_to(digits, static_cast<size_t>(len), kNumberColumns);
}

uint32_t number_of(const PerdirRecord &rec, const Field &f) {
    const auto *p = reinterpret_cast<const unsigned char *>(&rec) + f.offset;
    if (f.size == 1) return *p;
    if (f.size == 2) {
        uint16_t v;
        memcpy(&v, p, sizeof v);
        return v;
    }
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// --- reading -----------------------------------------------------------------

struct Span {
    const char *begin, *end;  // a field's columns, its comma not included
};

void skip_blanks(Span &s) {
    while (s.begin < s.end && *s.begin == ' ') ++s.begin;
}

// A text field: leading blanks are padding (a text's own leading blanks
// cannot be told from it), then the escaped text. False when the columns
// hold what the writer never writes: a bare comma or newline, a NUL byte,
// or an escape with nothing after it (it would escape the field's own
// comma).
bool gDir_getNextStr(Span s, char *dst, size_t size) {
    skip_blanks(s);
    size_t n = 0;
    for (const char *p = s.begin; p < s.end; ++p) {
        char c = *p;
        if (c == ',' || c == '\n') return false;
        if (c == kEscape) {
            if (++p == s.end) return false;
            c = *p == 'n' ? '\n' : *p;
        }
        if (c == '\0') return false;
        if (n < size - 1) dst[n++] = c;
    }
    dst[n] = '\0';
    return true;
}

// A number field: blanks, then an optional '-' and digits, or nothing (0).
// Values are 32-bit: a '-' gives the two's complement of a magnitude up to
// 2^31 (what a signed writer left), anything beyond 32 bits is damage.
bool gDir_getNextInt(Span s, uint32_t &value) {
    skip_blanks(s);
    value = 0;
    if (s.begin == s.end) return true;
    bool negative = *s.begin == '-';
    if (negative) ++s.begin;
    if (s.begin == s.end) return false;
    for (const char *p = s.begin; p < s.end; ++p)
        if (*p < '0' || *p > '9') return false;
    char digits[kNumberColumns + 1];
    size_t len = static_cast<size_t>(s.end - s.begin);
    memcpy(digits, s.begin, len);
    digits[len] = '\0';
    errno = 0;
    unsigned long long magnitude = strtoull(digits, nullptr, 10);
    if (errno != 0) return false;
    if (negative) {
        if (magnitude > 0x80000000ull) return false;
        value = 0u - static_cast<uint32_t>(magnitude);
        return true;
    }
    if (magnitude > UINT32_MAX) return false;
    value = static_cast<uint32_t>(magnitude);
    return true;
}

// gDir_getNextShort and gDir_getNextChar: the low 16 or 8 bits.
void store_number(PerdirRecord &rec, const Field &f, uint32_t value) {
    auto *p = reinterpret_cast<unsigned char *>(&rec) + f.offset;
    if (f.size == 1) {
        *p = static_cast<uint8_t>(value);
    } else if (f.size == 2) {
        auto v = static_cast<uint16_t>(value);
        memcpy(p, &v, sizeof v);
    } else {
        memcpy(p, &value, sizeof value);
    }
}

bool all_nul(const char *line, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (line[i] != '\0') return false;
    return true;
}

}  // namespace

void gDir_writeVersion(char (&out)[kVersionLineLen + 1]) {
    snprintf(out, sizeof out, "v%4d,%4d\n", kFileMajor, kFileMinor);
}

FileVersion parse_version_line(const char *line, size_t len) {
    // As atoi reads each number: blanks, a sign, digits; anything else ends it.
    char text[32];
    size_t n = len < sizeof text - 1 ? len : sizeof text - 1;
    memcpy(text, line, n);
    text[n] = '\0';
    FileVersion v;
    const char *comma = strchr(text, ',');
    v.major = atoi(text + 1);
    v.minor = comma ? atoi(comma + 1) : 0;
    return v;
}

void gDir_writePerdirRec(char (&out)[kRecordLineLen + 1], const PerdirRecord &rec) {
    PerdirRecord r = rec;
    if (r.flags & PERDIR_FLAG_DELETED) r.itemId = 0;
    r.flags &= static_cast<uint16_t>(~PERDIR_FLAG_MARKED);
    LineBuilder line{out};
    const auto *bytes = reinterpret_cast<const char *>(&r);
    for (const Field &f : kFields) {
        if (f.kind == Kind::text)
            gDir_formatStr(line, bytes + f.offset, f.size);
        else
            gDir_formatInt(line, number_of(r, f));
    }
    out[kRecordLineLen - 1] = '\n';
    out[kRecordLineLen] = '\0';
}

bool read_number_columns(const char *columns, uint32_t &value) {
    return gDir_getNextInt(Span{columns, columns + kNumberColumns}, value);
}

LineKind gDir_readPerdirRec(const char *line, size_t len, PerdirRecord &rec) {
    memset(&rec, 0, sizeof rec);
    if (len == kRecordLineLen && all_nul(line, len)) return LineKind::empty;
    if (len != kRecordLineLen) return LineKind::damaged;
    auto *bytes = reinterpret_cast<char *>(&rec);
    const char *at = line;
    for (size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        Span span{at, at + columns(f)};
        at = span.end;
        if (*at++ != (i + 1 == kFieldCount ? '\n' : ',')) return LineKind::damaged;
        if (f.kind == Kind::text) {
            if (!gDir_getNextStr(span, bytes + f.offset, f.size)) return LineKind::damaged;
        } else {
            uint32_t value;
            if (!gDir_getNextInt(span, value)) return LineKind::damaged;
            store_number(rec, f, value);
        }
    }
    return LineKind::record;
}

}  // namespace l4619::directory
