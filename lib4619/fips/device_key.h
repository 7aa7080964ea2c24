/* The device-bound key record and the password of the handset's certificate
 * files, rebuilt on every call from the device key material, the handset's
 * manufacturing record and a caller's text; nothing of them is kept. */
#ifndef LIB4619_FIPS_DEVICE_KEY_H
#define LIB4619_FIPS_DEVICE_KEY_H

#include <stddef.h>

#include "lib4619/common/api.h"

/* The key record: an AES-CBC initialisation vector and an AES-128 key. It is
 * handed out in a 33-byte malloc'd buffer whose last byte is 0. */
typedef struct EncryptKeyRecord {
    unsigned char iv[16];
    unsigned char key[16];
} EncryptKeyRecord;

#define ENCRYPT_KEY_RECORD_LENGTH 32
/* At most this many characters of the text reach the key: texts that agree
 * in their first 72 characters give the same record. */
#define ENCRYPT_KEY_TEXT_LIMIT 72
/* The password: 16 characters from '!' to '~', then a NUL. */
#define CERT_PROTECT_PASSWORD_LENGTH 16

/* Results of GetSystemEncryptKey. */
enum {
    DEVICE_KEY_OK = 0,
    DEVICE_KEY_BAD_ARGUMENT = -1, /* a NULL argument; nothing set */
    DEVICE_KEY_SHA1_FAILED = -2,
    DEVICE_KEY_MD5_FAILED = -3, /* also: no memory for the record (*record then NULL) */
    /* The device key material (a root-only file whose path the build sets)
     * is missing or not as it must be; nothing set. Logged. */
    DEVICE_KEY_NO_MATERIAL = -4,
    /* The manufacturing record cannot be read; nothing set. Logged. */
    DEVICE_KEY_NO_MFG_RECORD = -5
};

L4619_BEGIN_DECLS

/* The device key record for text (in practice a file's path, exactly as the
 * caller spells it): 0 with *record (free it with free) and *length = 32,
 * else one of the results above. */
L4619_API int GetSystemEncryptKey(const char *text, unsigned char **record,
                                  int *length) L4619_NOEXCEPT;

/* The certificate-file password in a 17-byte malloc'd buffer (free it with
 * free): 0 with *password set. When none can be built, GetSystemEncryptKey's
 * result (or DEVICE_KEY_MD5_FAILED for no memory) and *password untouched. */
L4619_API int GetCertProtectPassword(char **password) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(EncryptKeyRecord) == ENCRYPT_KEY_RECORD_LENGTH, "EncryptKeyRecord size");
static_assert(offsetof(EncryptKeyRecord, iv) == 0, "EncryptKeyRecord.iv");
static_assert(offsetof(EncryptKeyRecord, key) == 16, "EncryptKeyRecord.key");
#endif

#endif
