// Repairing a text to valid UTF-8 in place. A broken character is replaced
// by one '?', and after a break every byte up to the next ASCII one is taken
// as part of the damage: a lead byte there still starts a character, but its
// continuation bytes are dropped and it ends as one '?'.
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Continuation bytes a lead byte announces: 1 to 5, or -1 for 0xFE and 0xFF.
int continuations(unsigned char b) {
    if (b >= 0xFE) return -1;
    if (b >= 0xFC) return 5;
    if (b >= 0xF8) return 4;
    if (b >= 0xF0) return 3;
    if (b >= 0xE0) return 2;
    return 1;  // 0xC0 .. 0xDF
}

}  // namespace

int perdir_check_valid_utf_8(char *text, size_t size) {
    if (!text || size == 0) return 0;
    size_t len = strnlen(text, size - 1);
    size_t out = 0;      // where the current character starts
    size_t pending = 0;  // bytes of the current character written so far
    int expected = 0;    // continuation bytes still to come
    bool error = false;
    int repairs = 0;
    auto mark_broken = [&] {
        text[out++] = '?';
        pending = 0;
        ++repairs;
        error = true;
    };
    for (size_t i = 0; i < len; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (expected > 0 && !is_continuation(b)) {
            mark_broken();
            expected = 0;
        }
        if (b < 0x80) {
            text[out++] = static_cast<char>(b);
            error = false;
        } else if (is_continuation(b)) {
            if (error) continue;
            if (expected == 0) {
                mark_broken();
                continue;
            }
            text[out + pending++] = static_cast<char>(b);
            if (--expected == 0) {
                out += pending;
                pending = 0;
            }
        } else if (int n = continuations(b); n > 0) {
            text[out] = static_cast<char>(b);
            pending = 1;
            expected = n;
        } else {
            ++repairs;
            expected = 0;
            pending = 0;
            error = true;
        }
    }
    if (expected > 0) {
        text[out++] = '?';
        ++repairs;
    }
    // The text only shrinks: the rest of the old text is cleared with it.
    memset(text + out, 0, len - out + 1);
    return repairs;
}

}  // namespace l4619::directory
