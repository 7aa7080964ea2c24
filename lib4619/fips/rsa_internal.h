// What the RSA helpers keep inside the library.
#pragma once

#include "platform/crypto/sslc.h"

// An RSA key from a raw big-endian exponent and modulus; NULL when either
// does not set.
sslc::RSA *raw_pubkey_to_RSA_internal(const unsigned char *exponent, int exponentLength,
                                      const unsigned char *modulus, int modulusLength);
