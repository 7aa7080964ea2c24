// Certificate times as the kits give them. Only the layer's own files
// include this.
#pragma once

#include <openssl/types.h>

#include <cstdint>

namespace crypto {

// t in seconds since 1970 (UTC), cut to the 32-bit range the kits' callers
// keep: a time before 1970 gives 0, one after 2106-02-07 06:28:15 gives
// 0xFFFFFFFF. false when t does not read as a time. Independent of the
// width of time_t, so the handset's 32-bit one does not wrap in 2038.
bool seconds_since_1970(const ASN1_TIME *t, uint32_t *out);

}  // namespace crypto
