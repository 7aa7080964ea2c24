#include "lib4619/calls/call_log_format.h"

#include <cstdio>
#include <cstring>

namespace l4619::calls {

namespace {

// The version line. An entry line is what the entry format
// "%4d,%4d,%32s,%32s,%39s,%2d,%2d,%2d,%2d,%32s,%39s,%32s,%39s,%4d,%4d,%4d,%4d,%4d,%2d,%32s\n"
// prints; it is put together field by field from the table below instead,
// since a flush writes 99 of them and a print of 20 padded fields costs
// several times the rest of the line's work.
constexpr char SIG3GUI_CallLog_Version_Format[] = "vers: %4d,%4d,%4d,%4d\n";

// A value outside its field's width would shift every later byte of the
// line, and with it every later line of the file.
int32_t clamp4(int32_t v) {
    return v < -999 ? -999 : v > 9999 ? 9999 : v;
}
int32_t clamp2(int32_t v) {
    return v < -9 ? -9 : v > 99 ? 99 : v;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool at_line_end(const LineCursor &c) {
    return c.at >= c.end || *c.at == '\n';
}

void skip_blanks(LineCursor &c) {
    while (c.at < c.end && is_blank(*c.at)) ++c.at;
}

// Past the field's comma; a newline or the end of the line stays unread.
void skip_rest_of_field(LineCursor &c) {
    while (!at_line_end(c)) {
        char ch = *c.at++;
        if (ch == ',') return;
        if (ch == '\\' && !at_line_end(c)) ++c.at;
    }
}

// A text field as written: a field of N bytes gives at most N - 1 characters.
template <size_t N>
void escaped(char (&out)[N], const char (&field)[N]) {
    SIG3GUI_FormatLogStr(out, field, N, N - 1);
}

using NumberText = char[kNumberWidth + 1];
using NameText = char[kNameWidth + 1];

enum class Kind { integer, text };
struct Field {
    Kind kind;
    size_t width;
};
// The 20 fields of an entry line in file order.
constexpr Field kFields[] = {
    {Kind::integer, 4}, {Kind::integer, 4}, {Kind::text, 32},   {Kind::text, 32},
    {Kind::text, 39},   {Kind::integer, 2}, {Kind::integer, 2}, {Kind::integer, 2},
    {Kind::integer, 2}, {Kind::text, 32},   {Kind::text, 39},   {Kind::text, 32},
    {Kind::text, 39},   {Kind::integer, 4}, {Kind::integer, 4}, {Kind::integer, 4},
    {Kind::integer, 4}, {Kind::integer, 4}, {Kind::integer, 2}, {Kind::text, 32}};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

struct FieldValue {
    int32_t number;
    const char *text = nullptr;
};

// Writes len characters right-aligned in width (they fit: integers are
// clamped to the width, texts cut to it).
char *put_right(char *at, const char *chars, size_t len, size_t width) {
    memset(at, ' ', width - len);
    memcpy(at + width - len, chars, len);
    return at + width;
}

// v in decimal; its length.
size_t decimal(char (&out)[12], int32_t v) {
    char reversed[12];
    size_t n = 0;
    uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    do {
        reversed[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    size_t len = 0;
    if (v < 0) out[len++] = '-';
    while (n) out[len++] = reversed[--n];
    return len;
}

constexpr size_t line_length() {
    size_t n = 0;
    for (const Field &f : kFields) n += f.width + 1;  // each ends in a comma or the newline
    return n;
}
static_assert(line_length() == kEntryLineLen);

// Right-aligned blanks, an optional minus and at least one digit.
bool is_number(const char *p, size_t width) {
    size_t i = 0;
    while (i < width && p[i] == ' ') ++i;
    if (i < width && p[i] == '-') ++i;
    if (i == width) return false;
    for (; i < width; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// Whether the line has its fixed shape: each integer a number, each field
// followed by its comma (the last by the newline) at its fixed place. A text
// field whose escapes ran over its comma shows up as the cursor landing
// elsewhere, which parse_entry_line checks field by field.
bool has_fixed_shape(const char *line, size_t len) {
    if (len != kEntryLineLen || line[kEntryLineLen - 1] != '\n') return false;
    size_t at = 0;
    for (size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        if (f.kind == Kind::integer && !is_number(line + at, f.width)) return false;
        at += f.width;
        if (line[at] != (i + 1 == kFieldCount ? '\n' : ',')) return false;
        ++at;
    }
    return true;
}

}  // namespace

size_t SIG3GUI_FormatLogStr(char *out, const char *text, size_t field_size, size_t width) {
    size_t n = 0;
    for (size_t i = 0; text && i < field_size && text[i] != '\0'; ++i) {
        char c = text[i];
        if (c == '\n') continue;
        bool pair = c == ',' || c == '\\';
        if (n + (pair ? 2 : 1) > width) break;
        if (pair) out[n++] = '\\';
        out[n++] = c;
    }
    out[n] = '\0';
    return n;
}

void SIG3GUI_GetNextStr(LineCursor &c, char *dst, size_t width) {
    skip_blanks(c);
    size_t n = 0;
    while (n < width && !at_line_end(c)) {
        char ch = *c.at;
        if (ch == ',') break;
        if (ch == '\\') {
            ++c.at;
            if (at_line_end(c)) break;  // a backslash at the end of the line ends the text
            ch = *c.at;
        }
        dst[n++] = ch;
        ++c.at;
    }
    dst[n] = '\0';
    skip_rest_of_field(c);
}

int32_t SIG3GUI_GetNextInt(LineCursor &c) {
    skip_blanks(c);
    int32_t value = 0;
    if (c.at < c.end && *c.at == '-') {
        value = -1;
    } else {
        for (; c.at < c.end && *c.at >= '0' && *c.at <= '9'; ++c.at) {
            int digit = *c.at - '0';
            value = value > (INT32_MAX - digit) / 10 ? INT32_MAX : value * 10 + digit;
        }
    }
    skip_rest_of_field(c);
    return value;
}

void format_version_line(char (&out)[kVersionLineLen + 1], int32_t head, int32_t free_slot) {
    snprintf(out, sizeof out, SIG3GUI_CallLog_Version_Format, CID_MAJOR_VERSION, CID_MINOR_VERSION,
             clamp4(head), clamp4(free_slot));
}

void format_entry_line(char (&out)[kEntryLineLen + 1], const CidEntry &e) {
    NumberText dir, caller, l_phone, a_phone, phone;
    NameText name, l_name, a_name;
    escaped(dir, e.lineDirNumber);
    // Field 4 shows the number the call came through when there is one.
    if (e.s_phone[0] != '\0')
        escaped(caller, e.s_phone);
    else
        escaped(caller, e.phone);
    escaped(name, e.name);
    escaped(l_phone, e.l_phone);
    escaped(l_name, e.l_name);
    escaped(a_phone, e.a_phone);
    escaped(a_name, e.a_name);
    escaped(phone, e.phone);
    const FieldValue values[kFieldCount] = {
        {e.slotIndex},     {e.line},          {0, dir},          {0, caller},       {0, name},
        {e.callValues[0]}, {e.callValues[1]}, {e.callValues[2]}, {e.callValues[3]}, {0, l_phone},
        {0, l_name},       {0, a_phone},      {0, a_name},       {e.duration},      {e.transValue},
        {e.next},          {e.cpValue400},    {e.cpValue404},    {e.inUse},         {0, phone}};
    char *at = out;
    for (size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        if (f.kind == Kind::integer) {
            char digits[12];
            int32_t v = f.width == 4 ? clamp4(values[i].number) : clamp2(values[i].number);
            at = put_right(at, digits, decimal(digits, v), f.width);
        } else {
            at = put_right(at, values[i].text, strlen(values[i].text), f.width);
        }
        *at++ = i + 1 == kFieldCount ? '\n' : ',';
    }
    *at = '\0';
}

VersionLine parse_version_line(const char *line, size_t len) {
    LineCursor c{line, line + len};
    c.at += len >= 5 && memcmp(line, "vers:", 5) == 0 ? 5 : 1;
    VersionLine v;
    v.major = SIG3GUI_GetNextInt(c);
    v.minor = SIG3GUI_GetNextInt(c);
    v.head = SIG3GUI_GetNextInt(c);
    v.free_slot = SIG3GUI_GetNextInt(c);
    return v;
}

bool parse_entry_line(const char *line, size_t len, CidEntry &e) {
    memset(&e, 0, sizeof e);
    LineCursor c{line, line + len};
    bool well = has_fixed_shape(line, len);
    size_t field = 0, expected = 0;
    // Each field must end exactly where the fixed layout puts its comma.
    auto step = [&]() {
        expected += kFields[field].width + 1;
        size_t landed = static_cast<size_t>(c.at - line);
        bool last = field + 1 == kFieldCount;
        if (landed != (last ? expected - 1 : expected)) well = false;
        ++field;
    };
    auto next_int = [&]() {
        int32_t v = SIG3GUI_GetNextInt(c);
        step();
        return v;
    };
    auto next_str = [&](char *dst, size_t width) {
        SIG3GUI_GetNextStr(c, dst, width);
        step();
    };
    auto next_byte = [&]() { return static_cast<uint8_t>(next_int()); };

    e.slotIndex = next_int();
    e.line = next_int();
    next_str(e.lineDirNumber, kNumberWidth);
    next_str(e.s_phone, kNumberWidth);
    next_str(e.name, kNameWidth);
    for (uint8_t &v : e.callValues) v = next_byte();
    next_str(e.l_phone, kNumberWidth);
    next_str(e.l_name, kNameWidth);
    next_str(e.a_phone, kNumberWidth);
    next_str(e.a_name, kNameWidth);
    e.duration = next_int();
    e.transValue = next_int();
    e.next = next_int();
    e.cpValue400 = next_int();
    e.cpValue404 = next_int();
    e.inUse = static_cast<uint16_t>(next_int());
    next_str(e.phone, kNumberWidth);
    if (e.phone[0] == '\0') memcpy(e.phone, e.s_phone, sizeof e.phone);
    return well;
}

CallLogLines read_call_log(FILE *f, CidList &list) {
    CallLogLines r;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) {
        size_t len = strlen(buf);
        if (buf[0] == 'v') {
            r.version = parse_version_line(buf, len);
            if (r.version.major != CID_MAJOR_VERSION || r.version.head == r.version.free_slot)
                break;
            continue;
        }
        CidEntry rec;
        bool well = parse_entry_line(buf, len, rec);
        // The pieces of a mangled line name slots at random: none of them
        // may overwrite a slot whose own line read well.
        int32_t slot = rec.slotIndex;
        if (slot >= 0 && slot <= CID_MAX_INDEX && (well || !r.read_well[slot])) {
            list.entries[slot] = rec;
            r.read_well[slot] = well;
        }
        if (++r.entry_lines >= CID_MAX_ENTRIES) break;
    }
    return r;
}

}  // namespace l4619::calls
