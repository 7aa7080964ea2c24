// The SHA-1 compression function, which the FIPS 186-2 generator uses as
// its G function. Only the layer's own files include this.
#pragma once

namespace cryptoc {

constexpr unsigned kShaBlock = 20;

// G(t, c) of FIPS 186-2 Appendix 3.3 with t the SHA-1 initial value: the
// 20 bytes of c followed by 44 zero bytes as one 512-bit block, compressed
// once; the five result words big-endian. false when OpenSSL fails.
bool sha1_g(const unsigned char c[kShaBlock], unsigned char out[kShaBlock]);

}  // namespace cryptoc
