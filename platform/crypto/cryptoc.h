// The algorithm-and-key kit that libcertstore links, as our code calls it:
// algorithm objects set to an algorithm by an info type, key objects set to
// a key by an info type, and the init, update and final steps of an
// operation, with the methods it may use given by a chooser; the SHA-1
// random generator, RSA key pairs and signatures. OpenSSL 3 does the work
// (cryptoc_*.cpp); this header shows none of it. The session side of the kit
// (contexts, providers, certificates, DER) is in certc.h.
//
// Conventions are the kit's: every function returns 0 for success or one of
// the status numbers below; objects are created empty, set once, and
// destroyed with their destroy function, which also clears what they held.
#pragma once

#include <cstddef>

namespace cryptoc {

struct AlgorithmObject;
struct KeyObject;
using B_ALGORITHM_OBJ = AlgorithmObject *;
using B_KEY_OBJ = KeyObject *;

// Bytes and their length, the way the kit passes data about.
struct ITEM {
    unsigned char *data;
    unsigned int len;
};

// What a set or get function is told its info is.
enum B_INFO_TYPE {
    AI_AES_CBCPad = 1,  // algorithm: AES in CBC mode, PKCS #5 padding; info: ITEM, the 16-byte IV
    KI_Item,            // key: raw key bytes; info: ITEM (16 bytes for AES-128)

    // algorithm: the SHA-1 random generator (below); info: NULL, no prime
    // and no XSEED, the only form anything here uses
    AI_X962Random_V0,
    // algorithm: RSA key-pair generation; info: A_RSA_KEY_GEN_PARAMS
    AI_RSAKeyGen,
    // algorithm: PKCS #1 v1.5 signatures over SHA-1 (sha1WithRSAEncryption);
    // info: NULL
    AI_SHA1WithRSAEncryption,

    // Key forms; info: ITEM holding the encoding. Set takes a key only in
    // its own form (the algorithm and its identifier) and only when the ITEM
    // holds one encoding with nothing after it; get gives the key's DER in an
    // ITEM that belongs to the key object and goes with it.
    KI_RSAPublicBER,        // X.509 SubjectPublicKeyInfo of an RSA key (rsaEncryption)
    KI_PKCS_RSAPrivateBER,  // PKCS #8 PrivateKeyInfo of an RSA key, not encrypted
    KI_DSAPublicBER,        // SubjectPublicKeyInfo of a DSA key under the older OIW
                            // identifier 1.3.14.3.2.12 (set only)
    KI_DSAPrivateBER,       // PKCS #8 of a DSA key under the OIW identifier (set only)
    KI_DSAPublicX957BER,    // SubjectPublicKeyInfo of a DSA key under X9.57's id-dsa
    KI_DSAPrivateX957BER,   // PKCS #8 of a DSA key under id-dsa
    // The components of an RSA private key (get only); info:
    // A_PKCS_RSA_PRIVATE_KEY, whose ITEMs belong to the key object.
    KI_PKCS_RSAPrivate,
};

// AI_RSAKeyGen's info: the modulus size and the public exponent (big-endian
// magnitude, odd, at most 8 bytes).
struct A_RSA_KEY_GEN_PARAMS {
    unsigned int modulusBits;
    ITEM publicExponent;
};

// KI_PKCS_RSAPrivate's info: each component as its big-endian magnitude,
// without leading zero bytes.
struct A_PKCS_RSA_PRIVATE_KEY {
    ITEM modulus;
    ITEM publicExponent;
    ITEM privateExponent;
    ITEM prime[2];
    ITEM primeExponent[2];
    ITEM coefficient;
};

// One way of doing an operation; a chooser is a NULL-terminated list of
// them, and an operation starts only when its method is in the chooser.
struct B_ALGORITHM_METHOD {
    const char *name;
};
extern const B_ALGORITHM_METHOD AM_AES_CBC_ENCRYPT;
extern const B_ALGORITHM_METHOD AM_AES_CBC_DECRYPT;
extern const B_ALGORITHM_METHOD AM_SHA_RANDOM;
extern const B_ALGORITHM_METHOD AM_RSA_KEY_GEN;
extern const B_ALGORITHM_METHOD AM_SHA;              // SHA-1, as a signature's digest
extern const B_ALGORITHM_METHOD AM_RSA_CRT_ENCRYPT;  // the RSA private-key operation
using B_ALGORITHM_CHOOSER = const B_ALGORITHM_METHOD *const *;

// Every method the kit has: what a session's chooser is made from.
extern const B_ALGORITHM_METHOD *const FixedChooser[];

// A session's own chooser, a copy of fixed that the session may change
// (state keeps what the copy needs; both go with B_FreeSessionChooser).
int B_CreateSessionChooser(B_ALGORITHM_CHOOSER fixed, B_ALGORITHM_CHOOSER *session, void **state);
void B_FreeSessionChooser(B_ALGORITHM_CHOOSER *session, void **state);
// A chooser whose operations a PKCS #11 token does; info describes the
// token's session. The handset's platform has no such token, so this always
// fails with BE_HARDWARE and sets nothing.
int B_CreateHardwareChooser(B_ALGORITHM_CHOOSER chooser, B_ALGORITHM_CHOOSER *hardware,
                            const void *info);
void B_FreeHardwareChooser(B_ALGORITHM_CHOOSER *hardware);

// The kit's "surrender" callback context, through which a long operation
// could be cancelled. Nothing here runs long enough to need one.
struct A_SURRENDER_CTX;

// Status numbers (0 is success).
enum : int {
    BE_ARGUMENT = 0x0201,               // a pointer the function needs is NULL
    BE_ALLOC = 0x0206,                  // out of memory
    BE_ALGORITHM_INFO = 0x0210,         // the algorithm info was refused (type or size)
    BE_ALGORITHM_NOT_SET = 0x0211,      // the algorithm object was never set
    BE_ALGORITHM_ALREADY_SET = 0x0212,  // an object is set once
    BE_KEY_INFO = 0x0220,               // the key info was refused (type or size)
    BE_KEY_NOT_SET = 0x0221,            // the key object holds no key
    BE_KEY_ALREADY_SET = 0x0222,
    BE_WRONG_KEY_FOR_ALGORITHM = 0x0223,
    BE_METHOD_NOT_IN_CHOOSER = 0x0230,   // no method of the chooser does the operation
    BE_NOT_INITIALIZED = 0x0240,         // update or final without init for that operation
    BE_OUTPUT_LEN = 0x0241,              // not enough room for the output
    BE_INPUT_LEN = 0x0242,               // the input is too long, or does not end on a block
    BE_INPUT_DATA = 0x0243,              // the padding does not check
    BE_WRONG_KEY_INFO = 0x0224,          // the key object does not give its key in that form
    BE_CIPHER = 0x0250,                  // the cipher itself failed
    BE_KEY_GEN = 0x0251,                 // key generation itself failed
    BE_MODULUS_LEN = 0x0252,             // a modulus size the generation does not make
    BE_RANDOM_NOT_INITIALIZED = 0x0260,  // a generator that was never seeded
    BE_RANDOM_FAILED = 0x0261,           // the generator's output was refused (output check)
    BE_RANDOM_OBJ = 0x0262,              // not a random object
    BE_HARDWARE = 0x0270,                // no hardware token to do it
};

int B_CreateAlgorithmObject(B_ALGORITHM_OBJ *obj);
int B_SetAlgorithmInfo(B_ALGORITHM_OBJ obj, B_INFO_TYPE type, const void *info);
void B_DestroyAlgorithmObject(B_ALGORITHM_OBJ *obj);

int B_CreateKeyObject(B_KEY_OBJ *key);
int B_SetKeyInfo(B_KEY_OBJ key, B_INFO_TYPE type, const void *info);
void B_DestroyKeyObject(B_KEY_OBJ *key);

// Symmetric encryption and decryption. Update needs room for the input and
// one block more; final for one block. *outLen is what was written. The
// random object is not used by these algorithms and may be NULL.
int B_EncryptInit(B_ALGORITHM_OBJ obj, B_KEY_OBJ key, B_ALGORITHM_CHOOSER chooser,
                  A_SURRENDER_CTX *surrender);
int B_EncryptUpdate(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                    B_ALGORITHM_OBJ random, A_SURRENDER_CTX *surrender);
int B_EncryptFinal(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                   unsigned int maxOut, B_ALGORITHM_OBJ random, A_SURRENDER_CTX *surrender);
int B_DecryptInit(B_ALGORITHM_OBJ obj, B_KEY_OBJ key, B_ALGORITHM_CHOOSER chooser,
                  A_SURRENDER_CTX *surrender);
int B_DecryptUpdate(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                    unsigned int maxOut, const unsigned char *in, unsigned int inLen,
                    B_ALGORITHM_OBJ random, A_SURRENDER_CTX *surrender);
int B_DecryptFinal(B_ALGORITHM_OBJ obj, unsigned char *out, unsigned int *outLen,
                   unsigned int maxOut, B_ALGORITHM_OBJ random, A_SURRENDER_CTX *surrender);

// The key in one of its forms (see B_INFO_TYPE); *info belongs to the key.
int B_GetKeyInfo(void **info, B_KEY_OBJ key, B_INFO_TYPE type);

// --- the SHA-1 random generator (AI_X962Random_V0) ---
//
// The general-purpose generator of FIPS 186-2 (change notice 1), Appendix
// 3.1, with the G function of Appendix 3.3 (the SHA-1 compression
// function): a 20-byte XKEY; each 20-byte block x = G(XKEY), then
// XKEY = (1 + XKEY + x) mod 2^160; the last block is cut to the length asked
// for. Seed material is collected into a SHA-1 digest that becomes XKEY at
// the next generation; once bytes have been generated, a new collection
// begins with the current XKEY, so nothing mixed in before is lost. The
// same seed material thus always gives the same output.
//
// After every generation (whatever its status) the generator hands the
// output to random_output_check, and returns what that returns.
int B_RandomInit(B_ALGORITHM_OBJ random, B_ALGORITHM_CHOOSER chooser, A_SURRENDER_CTX *surrender);
int B_RandomUpdate(B_ALGORITHM_OBJ random, const unsigned char *in, unsigned int inLen,
                   A_SURRENDER_CTX *surrender);
// BE_RANDOM_NOT_INITIALIZED before anything was mixed in.
int B_GenerateRandomBytes(B_ALGORITHM_OBJ random, unsigned char *out, unsigned int outLen,
                          A_SURRENDER_CTX *surrender);

// Supplied by the program that links the kit, as the T_ routines are: sees
// every output of every SHA-1 generator in the process, n bytes at out, with
// the generation's status, and returns the status the generation is to end
// with. A status other than 0 makes the generator clear out.
int random_output_check(unsigned char *out, unsigned int n, int status) noexcept;

// --- RSA key pairs (AI_RSAKeyGen) ---
//
// Generation draws every random byte (candidates and primality witnesses
// alike) from the random object given, so the key is the generator's output
// and nothing else: the same seed gives the same key. The two key objects
// must be empty; the public one gets the public key, the private one the
// whole pair. A generation the random object failed ends with its status.
int B_GenerateInit(B_ALGORITHM_OBJ obj, B_ALGORITHM_CHOOSER chooser, A_SURRENDER_CTX *surrender);
int B_GenerateKeyPair(B_ALGORITHM_OBJ obj, B_KEY_OBJ publicKey, B_KEY_OBJ privateKey,
                      B_ALGORITHM_OBJ random, A_SURRENDER_CTX *surrender);

// --- signatures (AI_SHA1WithRSAEncryption) ---
//
// Init takes an RSA private key and a chooser with AM_SHA and
// AM_RSA_CRT_ENCRYPT; update hashes the data; final writes the signature
// (the modulus length, room for maxLen) and ends the operation. The RSA
// operation is blinded with bytes from random (NULL: the layer's own
// generator).
int B_SignInit(B_ALGORITHM_OBJ obj, B_KEY_OBJ key, B_ALGORITHM_CHOOSER chooser,
               A_SURRENDER_CTX *surrender);
int B_SignUpdate(B_ALGORITHM_OBJ obj, const unsigned char *in, unsigned int inLen,
                 A_SURRENDER_CTX *surrender);
int B_SignFinal(B_ALGORITHM_OBJ obj, unsigned char *signature, unsigned int *signatureLen,
                unsigned int maxLen, B_ALGORITHM_OBJ random, A_SURRENDER_CTX *surrender);

}  // namespace cryptoc
