/*
 * Field rules that the record validators are built from; each returns 1 for a valid value and 0
 * otherwise, and none of them sets cfg_errno.
 */
#include <cstring>

#include "lib4619/config/validators.h"

thread_local int cfg_errno = 0;

int validate_string_within(const char *s, int max, size_t room) noexcept {
    if (!s || max < 0) return 0;
    // One more than max, to find the NUL: for max 14, 14 characters and a NUL pass, while 15
    // characters give n == look and fail.
    size_t look = static_cast<size_t>(max) + 1;
    if (look > room) look = room;
    // No NUL among them: longer than max, or unterminated within the record.
    size_t n = strnlen(s, look);
    if (n == look) return 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c > 0x7E) return 0;
    }
    return 1;
}

int validate_string(const char *s, int max) noexcept {
    return validate_string_within(s, max, static_cast<size_t>(max) + 1);
}

int validate_int(int v, int lo, int hi) noexcept { return lo <= v && v <= hi; }

int validate_boolean(unsigned v) noexcept { return v <= 1; }

int validate_ip(uint32_t a) noexcept {
    // 0 passes as it is; otherwise the byte first in memory must be 1 to 223, so 224 fails.
    if (a == 0) return 1;
    unsigned char octets[4];
    memcpy(octets, &a, sizeof octets);
    return octets[0] >= 1 && octets[0] <= 223;
}

int validate_url_within(const char *s, int max, size_t room) noexcept {
    if (!validate_string_within(s, max, room)) return 0;
    return s[0] == '\0' || strncmp(s, "http://", 7) == 0;
}

int validate_url(const char *s, int max) noexcept {
    return validate_url_within(s, max, static_cast<size_t>(max) + 1);
}
