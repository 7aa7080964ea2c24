// Address and number texts.
#include "lib4619/netutil/ip_text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kAddressBytes = 4;
constexpr int kWithPort = 5;
constexpr int kMostComponents = 5;
constexpr int kAddressDigits = 3;
constexpr int kPortDigits = 5;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One component at *p and its value. It ends at "." or any other non-digit,
// which is passed over, or at the end of the text. false when it is empty
// or longer than max_digits.
bool take_component(const char *&p, int max_digits, unsigned long &value) {
    value = 0;
    int digits = 0;
    while (*p != '\0') {
        char c = *p++;
        if (!is_digit(c)) break;
        if (++digits > max_digits) return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return digits > 0;
}

}  // namespace

extern "C" {

char *itoa(int value, char *str, int radix) noexcept {
    if (!str) return str;
    str[0] = '\0';
    if (radix != 10) return str;
    // Through long long, so the most negative int has a magnitude too.
    snprintf(str, 12, "%lld", static_cast<long long>(value));
    return str;
}

int IpAddrToString_(const uint8_t *bytes, char *str, int n) noexcept {
    if (!str) return 0;
    str[0] = '\0';
    if (!bytes || n < 1 || n > kMostComponents) return 0;
    char text[32];
    int length = 0;
    for (int i = 0; i < n; ++i) {
        unsigned component = bytes[i];
        if (n == kWithPort && i == kAddressBytes)
            component = static_cast<unsigned>(bytes[4]) << 8 | bytes[5];
        length += snprintf(text + length, sizeof text - static_cast<size_t>(length), "%s%u",
                           i ? "." : "", component);
    }
    memcpy(str, text, static_cast<size_t>(length) + 1);
    return length;
}

int IpAddrToString(const uint8_t *bytes, char *str) noexcept {
    if (!str) return 0;
    str[0] = '\0';
    if (!bytes) return 0;
    if ((bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0) return 0;
    return IpAddrToString_(bytes, str, kAddressBytes);
}

int HostIpAddrToString(uint32_t address, char *str) noexcept {
    const uint8_t bytes[kAddressBytes] = {
        static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
        static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    return IpAddrToString_(bytes, str, kAddressBytes);
}

int StringToIpAddr_(uint8_t *out, const char *text, int n) noexcept {
    if (!out || !text || (n != kAddressBytes && n != kWithPort)) return 0;
    if (strcmp(text, "0") == 0) {
        memset(out, 0, n == kWithPort ? 6 : kAddressBytes);
        return 1;
    }
    uint8_t parsed[6] = {};
    const char *p = text;
    for (int i = 0; i < n; ++i) {
        // The fifth component, after the four dots of the address, is the port.
        bool port = i == kAddressBytes;
        unsigned long value = 0;
        if (!take_component(p, port ? kPortDigits : kAddressDigits, value)) return 0;
        if (port) {
            parsed[4] = static_cast<uint8_t>(value >> 8);
            parsed[5] = static_cast<uint8_t>(value);
        } else {
            parsed[i] = static_cast<uint8_t>(value);
        }
    }
    memcpy(out, parsed, n == kWithPort ? 6 : kAddressBytes);
    return 1;
}

int StringToIpAddr(uint8_t *out, const char *text) noexcept {
    return StringToIpAddr_(out, text, kAddressBytes);
}

int URL2Ip(const char *text, uint8_t *out) noexcept {
    return StringToIpAddr(out, text) ? 1 : 0;
}

void getIpAndPort(const uint8_t *bytes6, uint8_t *addr4, uint8_t *port2) noexcept {
    if (!bytes6) return;
    if (addr4) memcpy(addr4, bytes6, 4);
    if (port2) memcpy(port2, bytes6 + 4, 2);
}

}  // extern "C"
