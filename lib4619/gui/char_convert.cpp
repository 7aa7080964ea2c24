// One code of a language's character set to UTF-8, and whole strings.
#include <cstring>

#include "lib4619/gui/charset.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/text_convert.h"

namespace l4619::gui {
namespace {

// Turns text in one of eight character sets into UTF-8, a single code or a whole string at a time.
// ConvertString2UTF8 lets leads_pair decide whether one or two bytes form a code, and convert_char
// then picks the set's rule or table index. ASCII, Latin-1 and the single-byte katakana of
// Shift-JIS convert by arithmetic; other codes need the table that GUI_InitEncodingTbl loaded
// beforehand for the same language. A TableReader keeps that table in place during the conversion.
// These numbers also index the file list in encoding_table.cpp, so both must keep the same order.
enum Language : unsigned {
    kLatin1 = 0,
    kShiftJis = 1,
    kIso8859_2 = 2,
    kWin1251 = 3,
    kWin1253 = 4,
    kGb2312 = 5,
    kBig5 = 6,
    kKsc5601 = 7
};

// Must equal the constant of this name in encoding_table.cpp, which divides the table's size by it
// to get count.
constexpr size_t kEntryBytes = 4;
constexpr size_t kNoEntry = static_cast<size_t>(-1);

char *put(char *dst, unsigned byte) {
    *dst++ = static_cast<char>(byte);
    return dst;
}

// Returns the address of the NUL itself, so a caller gets the length by subtracting the buffer's
// start.
char *terminate(char *dst) {
    *dst = '\0';
    return dst;
}

// Copies entry index up to its first zero byte. An entry is at most three
// bytes and a zero; one without its zero is not a character.
char *put_entry(char *dst, const EncodingView &table, size_t index) {
    if (index == kNoEntry || index >= table.count) return terminate(dst);
    const unsigned char *entry = table.entries + index * kEntryBytes;
    const void *zero = memchr(entry, 0, kEntryBytes);
    if (!zero) return terminate(dst);
    size_t n = static_cast<size_t>(static_cast<const unsigned char *>(zero) - entry);
    memcpy(dst, entry, n);
    return terminate(dst + n);
}

bool in(unsigned v, unsigned first, unsigned last) {
    return v >= first && v <= last;
}

// Table indexes of a double-byte code, kNoEntry outside the set's ranges.
size_t sjis_index(unsigned lead, unsigned trail) {
    size_t row;
    if (in(lead, 0x81, 0x9F))
        row = lead - 0x81;
    else if (in(lead, 0xE0, 0xEA))
        row = lead - 0xE0 + 31;
    else
        return kNoEntry;
    if (!in(trail, 0x40, 0xFD)) return kNoEntry;
    // 0x82A0 is row 1, column 96, so entry 286. The 42 rows of 190 fill the 31920-byte table
    // exactly.
    return row * 190 + (trail - 0x40);
}

size_t euc_index(unsigned lead, unsigned trail, unsigned last_lead) {
    if (!in(lead, 0xA1, last_lead) || !in(trail, 0xA1, 0xFE)) return kNoEntry;
    // For 0xB0A1 this is 15 * 94 + 0 = 1410.
    return (lead - 0xA1) * 94 + (trail - 0xA1);
}

size_t big5_index(unsigned lead, unsigned trail) {
    if (!in(lead, 0xA1, 0xFE)) return kNoEntry;
    // The two trail ranges are joined without a gap, 63 columns and then 94, which makes the 157
    // of a row.
    size_t column;
    if (in(trail, 0x40, 0x7E))
        column = trail - 0x40;
    else if (in(trail, 0xA1, 0xFE))
        column = trail - 0xA1 + 63;
    else
        return kNoEntry;
    return (lead - 0xA1) * 157 + column;
}

char *latin1(unsigned code, char *dst) {
    if (code > 0xFF) return terminate(dst);
    // 0xE9 becomes 0xC3 0xA9.
    if (code >= 0xC0) return terminate(put(put(dst, 0xC3), code - 0x40));
    if (code >= 0xA1) return terminate(put(put(dst, 0xC2), code));
    return terminate(put(dst, code));
}

char *shift_jis(unsigned code, const EncodingView &table, char *dst) {
    if (in(code, 0xA1, 0xBF)) return terminate(put(put(put(dst, 0xEF), 0xBD), code));
    // A UTF-8 continuation byte ends at 0xBF, so codes from 0xC0 move to the next prefix: 0xC0
    // becomes 0xEF 0xBE 0x80.
    if (in(code, 0xC0, 0xDF)) return terminate(put(put(put(dst, 0xEF), 0xBE), code - 0x40));
    if (!table.entries) return terminate(put(dst, code & 0xFF));
    if (code > 0xFFFF) return terminate(dst);
    return put_entry(dst, table, sjis_index(code >> 8, code & 0xFF));
}

// The double-byte sets that show a code outside their ranges as a blank.
char *blank_or_entry(size_t index, const EncodingView &table, char *dst) {
    // Tested before the index, so without a table even a code outside the ranges gives nothing
    // instead of a blank.
    if (!table.entries) return terminate(dst);
    if (index == kNoEntry) return terminate(put(dst, ' '));
    return put_entry(dst, table, index);
}

}  // namespace

bool leads_pair(unsigned language, unsigned byte) {
    switch (language) {
        case kShiftJis:
            return !in(byte, 0xA1, 0xDF);
        case kGb2312:
        case kBig5:
        case kKsc5601:
            return true;
        default:
            return false;
    }
}

char *convert_char(unsigned language, unsigned code, const EncodingView &table, char *dst) {
    if (code < 0x80) return terminate(put(dst, code));
    // A double-byte code has its lead in the second byte; anything wider is
    // no code of any set.
    unsigned lead = code > 0xFFFF ? 0x100 : code >> 8, trail = code & 0xFF;
    switch (language) {
        case kLatin1:
            return latin1(code, dst);
        case kShiftJis:
            return shift_jis(code, table, dst);
        case kIso8859_2:
        case kWin1251:
        case kWin1253:
            if (code > 0xFF) return terminate(dst);
            return put_entry(dst, table, code - 0x80);
        case kGb2312:
            return blank_or_entry(euc_index(lead, trail, 0xF7), table, dst);
        case kKsc5601:
            return blank_or_entry(euc_index(lead, trail, 0xFD), table, dst);
        case kBig5:
            return blank_or_entry(big5_index(lead, trail), table, dst);
        default:
            return terminate(dst);
    }
}

}  // namespace l4619::gui

using l4619::gui::convert_char;
using l4619::gui::leads_pair;
using l4619::gui::TableReader;

extern "C" {

// Returns the end of the text written, not dst, unlike ConvertString2UTF8.
char *ConvertChar2UTF8(unsigned language, unsigned code, char *dst) noexcept {
    if (!dst) return dst;
    TableReader table;
    return convert_char(language, code, table.view(), dst);
}

char *ConvertString2UTF8(const char *src, char *dst, unsigned dstSize) noexcept {
    if (!dst || dstSize == 0) return dst;
    dst[0] = '\0';
    if (!src) return dst;
    // Read once, so the whole string is converted in one set even if another process changes the
    // language meanwhile. A failed read gives 0, Latin-1.
    const unsigned language = GUI_getLanguage();
    TableReader table;
    const auto *p = reinterpret_cast<const unsigned char *>(src);
    char *out = dst;
    size_t room = dstSize - 1;
    while (*p != 0 && room > 0) {
        unsigned c = *p++;
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            --room;
            continue;
        }
        unsigned code = c;
        // The test for zero keeps a lead byte at the string's end from consuming the NUL, which
        // would send p past the end.
        if (*p != 0 && leads_pair(language, c)) code = c << 8 | *p++;
        char utf8[4];
        size_t n = static_cast<size_t>(convert_char(language, code, table.view(), utf8) - utf8);
        // Stops before a character that does not fit whole, so the output never ends inside a
        // sequence.
        if (n > room) break;
        memcpy(out, utf8, n);
        out += n;
        room -= n;
    }
    *out = '\0';
    return dst;
}

}  // extern "C"
