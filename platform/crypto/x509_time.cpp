/*
 * Turns a certificate time into 32-bit seconds by measuring its distance from an epoch built as an
 * ASN1_TIME.
 */
#include "platform/crypto/x509_time.h"

#include <openssl/asn1.h>

#include <cstdint>
#include <memory>

namespace crypto {

bool seconds_since_1970(const ASN1_TIME *t, uint32_t *out) {
    if (!t || !out || !ASN1_TIME_check(t)) return false;
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> epoch(ASN1_TIME_set(nullptr, 0),
                                                                ASN1_TIME_free);
    int days = 0, seconds = 0;
    if (!epoch || !ASN1_TIME_diff(&days, &seconds, epoch.get(), t)) return false;
    // The 64-bit product matters from day 24856 on: 24856 * 86400 is 2147558400, over INT32_MAX.
    int64_t s = int64_t{days} * 86400 + seconds;
    *out = s < 0 ? 0 : s > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(s);
    return true;
}

}  // namespace crypto
