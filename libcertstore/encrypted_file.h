/* Encrypted files and buffers: secrets that only this handset can read back.
 *
 * An encrypted file is an 8-byte header, then the AES-128-CBC ciphertext of
 * the data followed by one 0x00 byte, PKCS #5 padded:
 *
 *   offset 0  N, the data length (uint32, little-endian)
 *   offset 4  M, the ciphertext length (uint32, little-endian),
 *             always 16 * ((N + 1) / 16 + 1)
 *   offset 8  M bytes of ciphertext; the file ends there.
 *
 * The key record (EncryptKeyRecord of lib4619/fips/device_key.h: the IV in
 * bytes 0-15, the AES-128 key in bytes 16-31) is the device key of the file's
 * path text, exactly as the caller spells it, or one derived from a pass
 * phrase. The format has no salt, no MAC and a fixed IV per key, which
 * stored files and their readers rely on: a reader refuses a file whose
 * lengths, padding or trailing 0x00 do not check, but cannot detect every
 * change to the ciphertext.
 *
 * Files are replaced whole: the new content is written beside the old one,
 * flushed to the flash and renamed over it, so a failure leaves the old file
 * as it was. Buffers this library hands out are malloc'd; free them. */
#ifndef LIBCERTSTORE_ENCRYPTED_FILE_H
#define LIBCERTSTORE_ENCRYPTED_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "libcertstore/api.h"

/* The header, as its fields lie in the file. */
typedef struct EncryptedFileHeader {
    uint32_t dataLength;      /* N */
    uint32_t encryptedLength; /* M */
} EncryptedFileHeader;

CERTSTORE_BEGIN_DECLS

/* Encrypts the len + 1 bytes at in (callers put 0x00 at in[len]) with a
 * 32-byte key record; keyRecordLen is not examined. 0 with *out (the
 * ciphertext) and *outLen; else the failing step: -1 algorithm object (also
 * a NULL argument, a negative or too large len, no memory for the result),
 * -2 IV, -3 key object or key copy, -4 key, -5 init, -6 update, -7 final. */
CERTSTORE_API int EncryptData(const unsigned char *in, int len, const unsigned char *keyRecord,
                              int keyRecordLen, unsigned char **out,
                              int *outLen) CERTSTORE_NOEXCEPT;
/* Decrypts the len + 1 bytes at in (a caller passes the ciphertext length
 * minus one): 0 with *out (the plaintext) and *outLen, or -1 to -7 as above;
 * a wrong key or damaged ciphertext fails, as a rule, at the final step. */
CERTSTORE_API int DecryptData(const unsigned char *in, int len, const unsigned char *keyRecord,
                              int keyRecordLen, unsigned char **out,
                              int *outLen) CERTSTORE_NOEXCEPT;

/* Writes an encrypted file of len bytes of data under the device key of
 * path: 0; 1 on failure; -1 when the mode of an existing file that is not
 * writable cannot be made 0644. */
CERTSTORE_API int WriteDataToEncryptFile(const unsigned char *data, int len,
                                         const char *path) CERTSTORE_NOEXCEPT;
/* Reads an encrypted file under the device key of path: 0 with *data (the N
 * data bytes and a 0x00) and *len = N; 1 on failure. */
CERTSTORE_API int ReadDataFromEncryptFile(unsigned char **data, int *len,
                                          const char *path) CERTSTORE_NOEXCEPT;

/* The key record of a pass phrase: SHA-1 bytes 0-17 and MD5 bytes 0-13 of
 * its characters, in a zeroed 33-byte malloc'd buffer, *keyRecordLen = 32.
 * 0; -1 for a NULL argument or an empty phrase; -2 SHA-1 failed; -3 MD5
 * failed or no memory. */
CERTSTORE_API int getEncryptKeyUsingPhrase(const char *phrase, unsigned char **keyRecord,
                                           int *keyRecordLen) CERTSTORE_NOEXCEPT;

/* Replaces a plain file by its encrypted form under a pass phrase. 0; 22 for
 * a NULL argument; -1 the file cannot be read, -2 no key record (an empty
 * phrase too), -3 encryption failed, -4 the mode change failed, -5 the new
 * file cannot be created, -6 to -8 writing N, M or the ciphertext failed
 * (-8 also when the new file cannot be put in place). */
CERTSTORE_API int EncryptFile(const char *path, const char *phrase) CERTSTORE_NOEXCEPT;
/* Replaces an encrypted file by its plaintext, keeping its mode: 0, or 1
 * with the file unchanged. */
CERTSTORE_API int DecryptFile(const char *path, const char *phrase) CERTSTORE_NOEXCEPT;

/* A whole plain file in a malloc'd buffer of exactly its size: 0; -1 it
 * cannot be opened; -2 no memory (*len = 0); -3 short read (nothing left
 * with the caller). */
CERTSTORE_API int crptloadFile(const char *path, unsigned char **data, int *len) CERTSTORE_NOEXCEPT;
/* Creates or replaces a file with len bytes: 0; -1 it cannot be created (or
 * is not writable); -3 the write failed. */
CERTSTORE_API int cryptSaveToFile(const char *path, const void *data, int len) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(EncryptedFileHeader) == 8, "EncryptedFileHeader size");
static_assert(offsetof(EncryptedFileHeader, dataLength) == 0, "EncryptedFileHeader.dataLength");
static_assert(offsetof(EncryptedFileHeader, encryptedLength) == 4,
              "EncryptedFileHeader.encryptedLength");
#endif

#endif
