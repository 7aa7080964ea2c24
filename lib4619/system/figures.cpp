/*
 * Parses figures left to right, storing each only after its digits and the character that ends
 * them have passed.
 */
#include "lib4619/system/figures.h"

#include <cctype>
#include <climits>

namespace l4619::system {

size_t read_figures(const char *text, unsigned *out, size_t count) noexcept {
    const char *p = text;
    size_t n = 0;
    for (; n < count; ++n) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!isdigit(static_cast<unsigned char>(*p))) break;
        unsigned long long v = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            v = v * 10 + static_cast<unsigned>(*p++ - '0');
            // Testing after every digit keeps v small enough that the next multiplication cannot
            // overflow the wider type.
            if (v > UINT_MAX) return n;
        }
        if (*p && !isspace(static_cast<unsigned char>(*p))) break;
        out[n] = static_cast<unsigned>(v);
    }
    return n;
}

}  // namespace l4619::system
