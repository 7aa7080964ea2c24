// The key-pair and key-file steps behind csr_genKey, and the key encodings
// the library's own parts take from key objects. C linkage under the names
// the library has always used, but not exported.
#pragma once

#include "libcertstore/kit_types.h"

extern "C" {

// Set once exit_Handler is registered with atexit (by the first key-pair
// generation in the process).
extern int g_setExitHandler;

// Clears the handset's certificate-generation status at process exit.
void exit_Handler(void);

// An RSA key pair of bits with the public exponent 65537 into the two empty
// key objects, drawn from random: 0 or the kit status; on failure both key
// objects are destroyed (and NULL).
int generateRSAkeyPair(int bits, B_ALGORITHM_OBJ random, B_KEY_OBJ *pub, B_KEY_OBJ *pvt,
                       A_SURRENDER_CTX *surrender) noexcept;

// The key's BER (public: SubjectPublicKeyInfo; private: PKCS #8) written as
// an encrypted file: 0; 1 for a NULL key or path; getKeyBER's status; the
// writer's result.
int saveKeyToFile(int keyType, B_KEY_OBJ key, const char *path) noexcept;
// The private key as a PKCS #1 RSAPrivateKey written as an encrypted file:
// 0, the failing step's status, or the writer's result.
int savePKCS1KeyToFile(CERTC_CTX ctx, B_KEY_OBJ pvt, const char *path) noexcept;

// The eight components of an RSA private key in PKCS #1 order (modulus,
// public and private exponent, the primes, their exponents, the
// coefficient), each in a new item holding its INTEGER content: the
// magnitude, with a 0x00 in front when its first byte has the top bit set.
// params come in empty. 0, the kit status, or 0x700; on failure every item
// is cleared, freed and empty again.
int GetPvtKeyParams(B_KEY_OBJ pvt, ITEM params[8]) noexcept;

// The key's BER in a new item (T_malloc): public keys as an RSA, else DSA,
// SubjectPublicKeyInfo; private keys as an RSA, else DSA, PKCS #8. 0; 0x707
// an unknown key type; 0x700 no memory; else the kit status. Logged.
int getKeyBER(int keyType, B_KEY_OBJ key, ITEM *out) noexcept;
// As getKeyBER, silent, and -1 for an unknown type or no memory.
int RSA_GetKeyBer(int keyType, B_KEY_OBJ key, ITEM *out) noexcept;

// WriteDataToEncryptFile of data, with a trace line naming the path.
int SaveEncryptKeyToFile(const unsigned char *data, int len, const char *path) noexcept;

}  // extern "C"

namespace certstore {

class FileReplacement;

// As saveKeyToFile and savePKCS1KeyToFile, but the new file is left in
// staged, flushed and not yet in place, so that the key pair's files can go
// in place together once all of them are written.
int stage_key_file(int keyType, B_KEY_OBJ key, const char *path, FileReplacement &staged) noexcept;
int stage_pkcs1_key_file(CERTC_CTX ctx, B_KEY_OBJ pvt, const char *path,
                         FileReplacement &staged) noexcept;

// Releases an item the library handed out: cleared first (keys, decrypted
// files), then T_free'd; the item is left empty.
void free_item(ITEM &item);

// Registers exit_Handler with atexit once per process (g_setExitHandler).
void register_exit_handler() noexcept;

}  // namespace certstore
