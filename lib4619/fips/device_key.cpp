// The device key record and the certificate-file password.
//
// The record is SHA-1 bytes 0-17 and MD5 bytes 0-13 of a 268-byte block laid
// out from the device key material, the manufacturing record and the text.
// The text is copied after the fixed pieces, so a text longer than 50 bytes
// covers the first bytes of piece 3; at most 72 bytes of it reach the block.
#include "lib4619/fips/device_key.h"

#include <syslog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lib4619/config/store.h"
#include "lib4619/fips/digests.h"
#include "lib4619/fips/key_material.h"
#include "platform/crypto/secret.h"

namespace {

constexpr size_t kBlockSize = 268;
constexpr size_t kPiece1At = 0;
constexpr size_t kMfgInfoAt = 20;
constexpr size_t kPiece2At = 176;
constexpr size_t kTextAt = 196;
constexpr size_t kPiece3At = 246;
static_assert(kMfgInfoAt + sizeof(MfgInfo) == kPiece2At, "the manufacturing record fills 20-175");
static_assert(kBlockSize - kTextAt == ENCRYPT_KEY_TEXT_LIMIT);

constexpr size_t kSha1Part = 18;  // record bytes 0-17
constexpr size_t kMd5Part = 14;   // record bytes 18-31
static_assert(kSha1Part + kMd5Part == ENCRYPT_KEY_RECORD_LENGTH);

// The block for text, or a DEVICE_KEY_* failure (logged).
int fill_block(crypto::Secret<kBlockSize> &block, const char *text,
               const l4619::DeviceKeyMaterial &material) {
    memset(block.bytes, 0, kBlockSize);
    memcpy(block.bytes + kPiece1At, material.piece1, sizeof material.piece1);
    memcpy(block.bytes + kPiece2At, material.piece2, sizeof material.piece2);
    memcpy(block.bytes + kPiece3At, material.piece3, sizeof material.piece3);
    memcpy(block.bytes + kTextAt, text, strnlen(text, ENCRYPT_KEY_TEXT_LIMIT));

    // A handset whose record cannot be read must not get some other key:
    // what it stored under the right one would be lost to it.
    crypto::Secret<sizeof(MfgInfo)> mfg;
    if (!getMfgInfo(reinterpret_cast<MfgInfo *>(mfg.bytes))) {
        syslog(LOG_ERR, "GetSystemEncryptKey: cannot read the manufacturing record");
        return DEVICE_KEY_NO_MFG_RECORD;
    }
    memcpy(block.bytes + kMfgInfoAt, mfg.bytes, sizeof mfg.bytes);
    return DEVICE_KEY_OK;
}

// The record for text, with the material already read.
int derive(const char *text, const l4619::DeviceKeyMaterial &material, unsigned char **record,
           int *length) {
    crypto::Secret<kBlockSize> block;
    int filled = fill_block(block, text, material);
    if (filled != DEVICE_KEY_OK) return filled;

    crypto::Secret<20> sha1;
    crypto::Secret<16> md5;
    if (!PK_compute_sha1_hash(sha1.bytes, block.bytes, kBlockSize)) return DEVICE_KEY_SHA1_FAILED;
    if (!PK_compute_md5_hash(md5.bytes, block.bytes, kBlockSize)) return DEVICE_KEY_MD5_FAILED;

    auto *out = static_cast<unsigned char *>(calloc(1, ENCRYPT_KEY_RECORD_LENGTH + 1));
    if (!out) {
        syslog(LOG_ERR, "GetSystemEncryptKey malloc failed\n");
        *record = nullptr;
        return DEVICE_KEY_MD5_FAILED;
    }
    memcpy(out, sha1.bytes, kSha1Part);
    memcpy(out + kSha1Part, md5.bytes, kMd5Part);
    *record = out;
    *length = ENCRYPT_KEY_RECORD_LENGTH;
    return DEVICE_KEY_OK;
}

}  // namespace

int GetSystemEncryptKey(const char *text, unsigned char **record, int *length) noexcept {
    if (!text || !record || !length) return DEVICE_KEY_BAD_ARGUMENT;
    l4619::DeviceKeyMaterial material;
    if (!l4619::load_device_key_material(material)) return DEVICE_KEY_NO_MATERIAL;
    return derive(text, material, record, length);
}

int GetCertProtectPassword(char **password) noexcept {
    if (!password) return DEVICE_KEY_BAD_ARGUMENT;
    l4619::DeviceKeyMaterial material;
    if (!l4619::load_device_key_material(material)) return DEVICE_KEY_NO_MATERIAL;
    char text[sizeof material.passwordText + 1];
    memcpy(text, material.passwordText, sizeof material.passwordText);
    text[sizeof material.passwordText] = '\0';

    unsigned char *record = nullptr;
    int length = 0;
    int derived = derive(text, material, &record, &length);
    crypto::cleanse(text, sizeof text);
    if (derived != DEVICE_KEY_OK) return derived;
    crypto::SecretBuffer key(record, ENCRYPT_KEY_RECORD_LENGTH + 1);

    auto *out = static_cast<char *>(malloc(CERT_PROTECT_PASSWORD_LENGTH + 1));
    if (!out) return DEVICE_KEY_MD5_FAILED;
    for (size_t i = 0; i < CERT_PROTECT_PASSWORD_LENGTH; ++i) {
        unsigned c = key.get()[i] % 127;
        if (c <= 32) c += 33;
        out[i] = static_cast<char>(c);
    }
    out[CERT_PROTECT_PASSWORD_LENGTH] = '\0';
    *password = out;
    return DEVICE_KEY_OK;
}
