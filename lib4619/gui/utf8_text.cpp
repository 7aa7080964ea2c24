// UTF-8 sequences, and numbers and names shortened for narrow fields.
#include <cstring>

#include "lib4619/gui/charset.h"
#include "lib4619/gui/text_convert.h"

namespace {

constexpr char kEllipsis[] = "..";
constexpr int kEllipsisLength = 2;

// Bytes from avail on count as the text's end; nothing after a NUL is read.
int decode(const unsigned char *p, size_t avail, int &code_point) {
    // A second or third byte beyond avail reads as 0, so a cut sequence takes the same exits as
    // one ended by a NUL.
    unsigned b0 = p[0];
    code_point = static_cast<int>(b0);
    unsigned b1 = avail > 1 ? p[1] : 0;
    if (b0 >= 0xC0 && b0 <= 0xDF) {
        if (b1 == 0) return 1;
        // C3 A9 gives 3 << 6 | 0x29 = 0xE9.
        code_point = static_cast<int>((b0 & 0x1F) << 6 | (b1 & 0x3Fu));
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (b1 == 0) return 1;
        unsigned b2 = avail > 2 ? p[2] : 0;
        if (b2 == 0) return 1;
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        code_point = static_cast<int>((b0 & 0x0F) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu));
        return 3;
    }
    return 1;
}

constexpr size_t kLongestSequence = 3;

}  // namespace

namespace l4619::gui {

int sequence_length(const char *p, size_t avail) {
    int ignored;
    return avail == 0 ? 0 : decode(reinterpret_cast<const unsigned char *>(p), avail, ignored);
}

}  // namespace l4619::gui

extern "C" {

int GUI_decodeUTF8(int *codePoint, const char *p) noexcept {
    int value = 0;
    // The text's length is unknown here; claiming three bytes is enough, since decode reads p[2]
    // only after p[1] proved non-zero.
    int length =
        p ? decode(reinterpret_cast<const unsigned char *>(p), kLongestSequence, value) : 0;
    if (codePoint) *codePoint = value;
    return length;
}

const char *truncatephonenumber(const char *number, char *dst, unsigned maxLen) noexcept {
    if (!number || !dst) return number;
    size_t length = strlen(number);
    if (length <= maxLen) return number;
    memcpy(dst, kEllipsis, kEllipsisLength);
    // The extra byte is number's NUL. "12345678" with maxLen 4 becomes "..5678".
    memcpy(dst + kEllipsisLength, number + length - maxLen, maxLen + 1);
    return dst;
}

void truncatenameinfo(char *name, int maxLen) noexcept {
    if (!name) return;
    size_t length = strlen(name);
    if (maxLen >= 0 && length <= static_cast<size_t>(maxLen)) return;
    if (maxLen < kEllipsisLength) {
        name[0] = '\0';
        return;
    }
    // The last character that starts early enough to leave room for "..".
    const size_t last_start = static_cast<size_t>(maxLen - kEllipsisLength);
    size_t cut = 0;
    // Steps by whole sequences, so cut is always a character's start. With maxLen 5, "ab" plus a
    // three-byte character plus "cd" visits 0, 1 and 2, then 5 passes last_start 3: cut is 2 and
    // the result "..", after "ab", takes 4 bytes.
    for (size_t at = 0; name[at] != '\0' && at <= last_start;
         at += static_cast<size_t>(l4619::gui::sequence_length(name + at, length - at)))
        cut = at;
    // Copies the NUL too. It stays inside the old text, because cut + 2 is at most maxLen and the
    // name was longer than that.
    memcpy(name + cut, kEllipsis, sizeof kEllipsis);
}

}  // extern "C"
