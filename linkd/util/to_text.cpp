#include "linkd/util/to_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

extern "C" {

const char *ipToText(uint32_t addr) {
    // One buffer per thread: the daemon formats addresses on several threads.
    static thread_local char text[INET_ADDRSTRLEN];
    in_addr a{};
    a.s_addr = addr;
    if (!inet_ntop(AF_INET, &a, text, sizeof text)) text[0] = '\0';
    return text;
}

char *ulongToText(unsigned long value, char *buf, unsigned radix) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Any other radix has no digits to write it with (and 0 would divide by zero).
    if (radix < 2 || radix > 36) {
        *buf = '\0';
        return buf;
    }
    char *end = buf;
    do {
        *end++ = kDigits[value % radix];
        value /= radix;
    } while (value != 0);
    std::reverse(buf, end);
    *end = '\0';
    return end;
}

}  // extern "C"
