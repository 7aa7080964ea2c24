// The manufacturing records: written once by the configuration manager and
// read without a lock.
#include <cstring>

#include "lib4619/config/store.h"
#include "lib4619/config/store_access.h"

int getMfgInfo(MfgInfo *out) noexcept {
    if (!out) return 0;
    if (!attach_store()) return 0;
    memcpy(out, &phoneCfg.load(std::memory_order_acquire)->mfgInfo, sizeof *out);
    return 1;
}

int getMfgVar(MfgVar *out) noexcept {
    if (!out) return 0;
    if (!attach_store()) return 0;
    memcpy(out, &phoneCfg.load(std::memory_order_acquire)->mfgVar, sizeof *out);
    return 1;
}

int getMfgInfoElem(int bit, void *out) noexcept {
    if (!out) return 0;
    if (!attach_store()) return -1;
    const MfgVar &var = phoneCfg.load(std::memory_order_acquire)->mfgVar;
    uint32_t mask;
    memcpy(&mask, &var.validMask, sizeof mask);
    unsigned b = static_cast<unsigned>(bit);
    // Exactly one element bit, and valid in the mask.
    if (b == 0 || b > MFG_ELEM_TEXT || (b & (b - 1)) != 0 || (mask & b) == 0) return 0;

    if (b == MFG_ELEM_BYTES6) {
        memcpy(out, var.bytes6, sizeof var.bytes6);
    } else if (b == MFG_ELEM_TEXT) {
        // The text with its NUL, at most 19 characters: a stored text
        // without its NUL is cut, never read past its element.
        char *dst = static_cast<char *>(out);
        size_t n = strnlen(var.text, sizeof var.text - 1);
        memcpy(dst, var.text, n);
        dst[n] = '\0';
    } else {
        int index = __builtin_ctz(b) - 1;  // 0x02 is the first word
        memcpy(out, &var.words[index], sizeof var.words[index]);
    }
    return 1;
}
