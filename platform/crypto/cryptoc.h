// The algorithm-and-key kit that libcertstore links, as our code calls it:
// algorithm objects set to an algorithm by an info type, key objects set to
// a key by an info type, and the init, update and final steps of an
// operation, with the methods it may use given by a chooser. OpenSSL 3 does
// the work (cryptoc_*.cpp); this header shows none of it.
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

// What a set function is told its info is.
enum B_INFO_TYPE {
    AI_AES_CBCPad = 1,  // algorithm: AES in CBC mode, PKCS #5 padding; info: ITEM, the 16-byte IV
    KI_Item,            // key: raw key bytes; info: ITEM (16 bytes for AES-128)
};

// One way of doing an operation; a chooser is a NULL-terminated list of
// them, and an operation starts only when its method is in the chooser.
struct B_ALGORITHM_METHOD {
    const char *name;
};
extern const B_ALGORITHM_METHOD AM_AES_CBC_ENCRYPT;
extern const B_ALGORITHM_METHOD AM_AES_CBC_DECRYPT;
using B_ALGORITHM_CHOOSER = const B_ALGORITHM_METHOD *const *;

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
    BE_METHOD_NOT_IN_CHOOSER = 0x0230,  // no method of the chooser does the operation
    BE_NOT_INITIALIZED = 0x0240,        // update or final without init for that operation
    BE_OUTPUT_LEN = 0x0241,             // not enough room for the output
    BE_INPUT_LEN = 0x0242,              // the input is too long, or does not end on a block
    BE_INPUT_DATA = 0x0243,             // the padding does not check
    BE_CIPHER = 0x0250,                 // the cipher itself failed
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

}  // namespace cryptoc
