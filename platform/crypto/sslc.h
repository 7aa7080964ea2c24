// The certificate and public-key kit that lib4619 links, as our code calls it:
// RSA public keys, generic public keys, X.509 certificates and one-shot
// digest contexts. OpenSSL 3 does the work (sslc_*.cpp); this header shows
// none of it, so a caller cannot reach past the kit's operations.
//
// Conventions are the kit's: constructors return an object or NULL, checks
// return 1 for yes and 0 for no or failure, lengths are ints. Every object
// is freed with its own free function; what an object hands out (a
// certificate's key, a generic key's RSA key) belongs to it and goes with it.
//
// The names are the kit's and some are OpenSSL's too, so they live in
// namespace sslc: our libraries never define OpenSSL's own symbols.
#pragma once

#include <cstddef>

namespace sslc {

// An RSA public key.
struct RSA;
// A generic public key: empty, or holding a key of some algorithm.
struct EVP_PKEY;
// A parsed X.509 certificate, which owns its public key.
struct TC_X509;

// The key type of d2i_TC_PublicKey. (These constants carry names of their
// own: OpenSSL's headers define the kit's names as macros.)
constexpr int KEY_TYPE_RSA = 6;
// Padding of RSA_public_decrypt: PKCS #1 v1.5.
constexpr int PKCS1_PADDING = 1;

// --- RSA public keys ---

// An RSA object with no key yet; NULL when out of memory.
RSA *RSA_new();
// Sets the key from big-endian unsigned magnitudes: the modulus, then the
// public exponent. 1 done, 0 for an empty, negative or unusable value.
int RSA_set(RSA *rsa, const unsigned char *modulus, int modulusLength,
            const unsigned char *exponent, int exponentLength);
void RSA_free(RSA *rsa);
// A PKCS #1 RSAPublicKey; NULL on bad input. *pp moves past what was read.
RSA *d2i_RSAPublicKey(RSA **out, const unsigned char **pp, long length);
// The modulus length in bytes; 0 for no key.
int RSA_size(const RSA *rsa);
// Recovers the data of a signature block of flen bytes into to (room for
// RSA_size bytes): the recovered length, 0 on failure (a bad block, a bad
// padding, a padding other than PKCS1_PADDING).
int RSA_public_decrypt(int flen, const unsigned char *from, unsigned char *to, RSA *rsa,
                       int padding);

// --- generic public keys ---

EVP_PKEY *EVP_PKEY_new();
// Puts rsa into an empty generic key, which owns it from then on: 1; 0 and
// nothing handed over when pkey already holds a key.
int EVP_PKEY_assign_RSA(EVP_PKEY *pkey, RSA *rsa);
// The RSA key inside pkey, which keeps it; NULL for another algorithm.
RSA *EVP_PKEY_get_RSA(EVP_PKEY *pkey);
void EVP_PKEY_free(EVP_PKEY *pkey);
// A DER SubjectPublicKeyInfo whose algorithm is of the given key type; NULL
// on bad input or another algorithm.
EVP_PKEY *d2i_TC_PublicKey(int type, EVP_PKEY **out, const unsigned char **pp, long length);

// --- certificates ---

// A DER X.509 certificate; NULL on bad input. *pp moves past what was read.
TC_X509 *d2i_TC_X509(TC_X509 **out, const unsigned char **pp, long length);
// The certificate's subject public key, freed with the certificate.
EVP_PKEY *TC_X509_get_pubkey(TC_X509 *cert);
// 1 when the certificate's signature verifies with key; 0 when it does not
// or cannot be checked (an unknown or unsupported signature algorithm).
int TC_X509_verify(TC_X509 *cert, EVP_PKEY *key);
void TC_X509_free(TC_X509 *cert);

// --- one-shot digests ---

// A digest in progress. Init starts (or restarts) it; Final writes the
// digest and ends it. 1 done, 0 failed. What it holds goes with it.
struct DigestContext {
    DigestContext() = default;
    DigestContext(const DigestContext &) = delete;
    DigestContext &operator=(const DigestContext &) = delete;
    ~DigestContext();
    void *state = nullptr;  // the layer's own
};

struct MD5_CTX : DigestContext {};
struct SHA_CTX : DigestContext {};

constexpr int MD5_LENGTH = 16;
constexpr int SHA1_LENGTH = 20;

int MD5_Init(MD5_CTX *c);
int MD5_Update(MD5_CTX *c, const void *data, size_t length);
int MD5_Final(unsigned char md[MD5_LENGTH], MD5_CTX *c);
int SHA1_Init(SHA_CTX *c);
int SHA1_Update(SHA_CTX *c, const void *data, size_t length);
int SHA1_Final(unsigned char md[SHA1_LENGTH], SHA_CTX *c);

}  // namespace sslc
