/*
 * Formats with vsnprintf, then measures the buffer itself, so a cut text gives its stored length.
 */
#include "lib4619/system/bounded_print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace l4619::system {

int my_snprintf(char *buf, int size, const char *fmt, ...) noexcept {
    if (!buf || size < 1) return 0;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, static_cast<size_t>(size), fmt, ap);
    va_end(ap);
    // After a failed format the contents are unspecified; emptying buf makes the result 0.
    if (n < 0) buf[0] = '\0';
    return static_cast<int>(strnlen(buf, static_cast<size_t>(size)));
}

}  // namespace l4619::system
