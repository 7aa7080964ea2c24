// The key record of a pass phrase: the IV is SHA-1 bytes 0-15, the key SHA-1
// bytes 16-17 and MD5 bytes 0-13, all of the phrase's characters. There is
// no salt: the same phrase always gives the same record, which files
// written under it rely on.
#include <syslog.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "lib4619/fips/device_key.h"
#include "lib4619/fips/digests.h"
#include "libcertstore/encrypted_file.h"
#include "platform/crypto/secret.h"

int getEncryptKeyUsingPhrase(const char *phrase, unsigned char **keyRecord,
                             int *keyRecordLen) noexcept {
    if (!phrase || !keyRecord || !keyRecordLen || phrase[0] == '\0') return -1;
    size_t length = strnlen(phrase, INT_MAX);
    crypto::Secret<20> sha1;
    crypto::Secret<16> md5;
    if (!PK_compute_sha1_hash(sha1.bytes, phrase, static_cast<int>(length))) return -2;
    if (!PK_compute_md5_hash(md5.bytes, phrase, static_cast<int>(length))) return -3;
    auto *record = static_cast<unsigned char *>(calloc(1, ENCRYPT_KEY_RECORD_LENGTH + 1));
    if (!record) {
        syslog(LOG_ERR, "GetSystemEncryptKey malloc failed\n");
        return -3;
    }
    memcpy(record, sha1.bytes, 18);
    memcpy(record + 18, md5.bytes, 14);
    *keyRecord = record;
    *keyRecordLen = ENCRYPT_KEY_RECORD_LENGTH;
    return 0;
}
