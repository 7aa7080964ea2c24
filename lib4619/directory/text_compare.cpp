// Letter-case-blind comparisons of the directory's texts.
#include <strings.h>

#include <cctype>

#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

int lower(unsigned char c) {
    return tolower(c);
}

}  // namespace

int casecmp(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int d = lower(static_cast<unsigned char>(a[i])) - lower(static_cast<unsigned char>(b[i]));
        if (d != 0) return d;
    }
    // The shorter text is a prefix of the longer: its end (a NUL) sorts first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -lower(static_cast<unsigned char>(b[n]))
                               : lower(static_cast<unsigned char>(a[n]));
}

int strcmpi(const char *a, const char *b) {
    return strcasecmp(a, b);
}

int strncmpi(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int ca = lower(static_cast<unsigned char>(a[i]));
        int cb = lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

}  // namespace l4619::directory
