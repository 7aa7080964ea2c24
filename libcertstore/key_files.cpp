// Key objects into their encodings and into encrypted key files: the BER
// forms the kit gives, and the PKCS #1 RSAPrivateKey built here from the
// key's components.
#include "libcertstore/key_files.h"

#include <syslog.h>

#include <climits>
#include <cstring>

#include "libcertstore/encrypted_file.h"
#include "libcertstore/encrypted_format.h"
#include "libcertstore/file_replace.h"
#include "libcertstore/platform_routines.h"
#include "libcertstore/session.h"

namespace {

using namespace cryptoc;

// The kit's private key yields eight values, and the encoded key puts a version in front of them,
// hence kComponents + 1 wherever encodings are counted. The params[8] of GetPvtKeyParams and the
// pointer list inside it must stay in step with this number.
constexpr int kComponents = 8;

// The forms each key type is asked for, in order.
bool forms_of(int keyType, B_INFO_TYPE (&forms)[2]) {
    // RSA comes first, so an RSA key is answered by the first query and the DSA form is tried only
    // after that one fails. On false the array is left unset and must not be read.
    if (keyType == CSR_KEY_PUBLIC) {
        forms[0] = KI_RSAPublicBER;
        forms[1] = KI_DSAPublicX957BER;
        return true;
    }
    if (keyType == CSR_KEY_PRIVATE) {
        forms[0] = KI_PKCS_RSAPrivateBER;
        forms[1] = KI_DSAPrivateX957BER;
        return true;
    }
    return false;
}

// Tells apart causes that a status alone would mix, so that getKeyBER can log each one and
// RSA_GetKeyBer can turn two of them into -1.
enum class KeyBerFailure { none, type, info, memory };

// Copies the first form the kit yields into a new item. failure is written only when something
// goes wrong, so callers must start it at none; out is written only on success.
int key_ber(int keyType, B_KEY_OBJ key, ITEM *out, KeyBerFailure &failure) {
    B_INFO_TYPE forms[2];
    if (!key || !out || !forms_of(keyType, forms)) {
        // A null key or out shares this failure with an unknown type, so getKeyBER logs all three
        // with the same text.
        failure = KeyBerFailure::type;
        return E_INVALID_PARAMETER;
    }
    int status = 0;
    for (B_INFO_TYPE form : forms) {
        void *info = nullptr;
        status = B_GetKeyInfo(&info, key, form);
        // A refusal may only mean that the key is of the other kind, so the next form is tried.
        // When both fail, status holds the answer for the second form.
        if (status != 0) continue;
        const auto *ber = static_cast<const ITEM *>(info);
        // What B_GetKeyInfo returns belongs to the key object, so the caller gets its own copy,
        // which stays valid after the key is destroyed and can go to free_item.
        auto *copy = static_cast<unsigned char *>(T_malloc(ber->len));
        if (!copy) {
            failure = KeyBerFailure::memory;
            return E_ALLOC;
        }
        T_memcpy(copy, ber->data, ber->len);
        *out = {copy, ber->len};
        return 0;
    }
    failure = KeyBerFailure::info;
    return status;
}

void free_items(ITEM *items, int n) {
    for (int i = 0; i < n; ++i) certstore::free_item(items[i]);
}

// The nine INTEGERs of an RSAPrivateKey, with the texts of their failures.
struct Part {
    const char *encodeFailed;
    const char *addFailed;
};
// Indexed like Pkcs1Build::encodings: entry 0 is the version and entry i belongs to component i -
// 1. Entry 4, for example, is components[3], the first prime.
const Part kParts[kComponents + 1] = {
    {"ASN encode version failed", "add ver to list failed"},
    {"ASN encode modulus failed", "add mod to list failed"},
    {"ASN encode pub exp failed", "add pub exp to list failed"},
    {"ASN encode pvt exp failed", "add pvt exp to list failed"},
    {"ASN encode prm 0 failed", "add prm 0 to list failed"},
    {"ASN encode prm 1 failed", "add prm 1 to list failed"},
    {"ASN encode prm-exp 0 failed", "add prm-exp 0 to list failed"},
    {"ASN encode prm-exp 1 failed", "add prm-exp 1 to list failed"},
    {"ASN encode coeff failed", "add coeff to list failed"},
};

// What savePKCS1KeyToFile holds, cleared and released whatever happens.
struct Pkcs1Build {
    // All members start empty because save_pkcs1 can return after any step, and the destructor
    // then runs over slots that were never filled as well as those that were.
    ITEM components[kComponents] = {};
    ITEM encodings[kComponents + 1] = {};
    LIST_OBJ list = nullptr;
    ITEM der = {};
    Pkcs1Build() = default;
    // A copy would hold the same buffers and list, and both destructors would release them.
    Pkcs1Build(const Pkcs1Build &) = delete;
    Pkcs1Build &operator=(const Pkcs1Build &) = delete;
    ~Pkcs1Build() {
        free_items(components, kComponents);
        free_items(encodings, kComponents + 1);
        C_DestroyListObject(&list);
        certstore::free_item(der);
    }
};

// The key file's encrypted form at path: put in place, or left in staged.
int write_key_file(const unsigned char *data, int len, const char *path,
                   certstore::FileReplacement *staged) {
    // The PKCS #1 path gets here without a null check, and a null pointer for %s is undefined,
    // hence the substitute text.
    syslog(LOG_DEBUG, "SaveEncryptKeyToFile %s", path ? path : "(null)");
    return staged ? certstore::stage_device_file(data, len, path, *staged)
                  : WriteDataToEncryptFile(data, len, path);
}

// Gives out a buffer that the caller must free even when the encoding fails; only the two early
// returns leave out untouched. The exponent 01 00 01 gets room for 11 bytes and comes out as the
// five bytes 02 03 01 00 01.
int encode_integer(CERTC_CTX ctx, const unsigned char *content, unsigned int n, ITEM &out) {
    // Beyond this bound n + 8 would wrap round: UINT_MAX - 7 would give a room of 0.
    if (n > UINT_MAX - 8) return E_INVALID_PARAMETER;
    unsigned int room = n + 8;  // the tag and the longest length field there can be
    auto *buf = static_cast<unsigned char *>(T_malloc(room));
    if (!buf) return E_ALLOC;
    unsigned int written = 0;
    int status =
        C_DEREncodeTagAndValue(ctx, VT_INTEGER, VTC_UNIVERSAL, content, n, room, buf, &written);
    // After a failure the length is the whole buffer, so that free_item also clears whatever part
    // of a private component was already written.
    out = {buf, status == 0 ? written : room};
    return status;
}

}  // namespace

int getKeyBER(int keyType, B_KEY_OBJ key, ITEM *out) noexcept {
    KeyBerFailure failure = KeyBerFailure::none;
    int status = key_ber(keyType, key, out, failure);
    switch (failure) {
        case KeyBerFailure::none:
            break;
        case KeyBerFailure::type:
            syslog(LOG_ERR, "getKeyBER: invalid key type");
            break;
        case KeyBerFailure::info:
            syslog(LOG_ERR, "getKeyBER: B_GetKeyInfo failed");
            break;
        case KeyBerFailure::memory:
            syslog(LOG_ERR, "getKeyBER: T_malloc failed");
            break;
    }
    return status;
}

int RSA_GetKeyBer(int keyType, B_KEY_OBJ key, ITEM *out) noexcept {
    KeyBerFailure failure = KeyBerFailure::none;
    int status = key_ber(keyType, key, out, failure);
    // What remains after these two is success or a failed B_GetKeyInfo, whose kit status passes
    // through unchanged.
    if (failure == KeyBerFailure::type || failure == KeyBerFailure::memory) return -1;
    return status;
}

int SaveEncryptKeyToFile(const unsigned char *data, int len, const char *path) noexcept {
    return write_key_file(data, len, path, nullptr);
}

namespace {

// Common body of saveKeyToFile and stage_key_file: a null staged writes the file in place at once,
// otherwise it is left for the caller to commit.
int save_key(int keyType, B_KEY_OBJ key, const char *path, certstore::FileReplacement *staged) {
    if (!key || !path) {
        syslog(LOG_ERR, "saveKeyToFile: null arg");
        return 1;
    }
    ITEM ber = {};
    int status = getKeyBER(keyType, key, &ber);
    if (status != 0) {
        syslog(LOG_ERR, "saveKeyToFile: getKeyBER failed");
        return status;
    }
    status = write_key_file(ber.data, static_cast<int>(ber.len), path, staged);
    // The item may hold a private key, so it is cleared and freed before the write's status is
    // looked at, on success and failure alike.
    certstore::free_item(ber);
    if (status != 0) syslog(LOG_ERR, "saveKeyToFile: SaveEncryptKeyToFile failed");
    return status;
}

}  // namespace

int saveKeyToFile(int keyType, B_KEY_OBJ key, const char *path) noexcept {
    return save_key(keyType, key, path, nullptr);
}

int certstore::stage_key_file(int keyType, B_KEY_OBJ key, const char *path,
                              FileReplacement &staged) noexcept {
    return save_key(keyType, key, path, &staged);
}

int GetPvtKeyParams(B_KEY_OBJ pvt, ITEM params[8]) noexcept {
    if (!pvt || !params) return E_INVALID_PARAMETER;
    void *info = nullptr;
    int status = B_GetKeyInfo(&info, pvt, KI_PKCS_RSAPrivate);
    if (status != 0) {
        syslog(LOG_ERR, "GetPvtKeyParams: B_GetKeyInfo failed");
        return status;
    }
    const auto *key = static_cast<const A_PKCS_RSA_PRIVATE_KEY *>(info);
    // This order is the one RSAPrivateKey prescribes, and save_pkcs1 encodes the items just as
    // they stand here. The texts in kParts follow it too, so a change here needs the same change
    // there.
    const ITEM *in[kComponents] = {
        &key->modulus,  &key->publicExponent,   &key->privateExponent,  &key->prime[0],
        &key->prime[1], &key->primeExponent[0], &key->primeExponent[1], &key->coefficient,
    };
    for (int i = 0; i < kComponents; ++i) {
        // An INTEGER is signed: a magnitude whose top bit is set (a modulus
        // always) gets a 0x00 in front; nothing at all would be no INTEGER.
        const ITEM &c = *in[i];
        // The length is tested first, so data[0] is not read for an empty value, which becomes a
        // single 0x00. A 1024-bit modulus of 128 bytes has its top bit set and grows to 129; the
        // exponent 01 00 01 stays at three.
        unsigned int zero = c.len == 0 || (c.data[0] & 0x80) ? 1 : 0;
        auto *buf = static_cast<unsigned char *>(T_malloc(c.len + zero));
        if (!buf) {
            syslog(LOG_ERR, "GetPvtKeyParams: T_malloc failed");
            // Only the first i items have been filled. Releasing them leaves them empty, so the
            // destructor of Pkcs1Build can go over the same array again without freeing anything
            // twice.
            free_items(params, i);
            return E_ALLOC;
        }
        // Without a leading zero the copy overwrites this byte; the buffer has at least one byte
        // either way.
        buf[0] = 0;
        T_memcpy(buf + zero, c.data, c.len);
        params[i] = {buf, c.len + zero};
    }
    return 0;
}

namespace {

// Runs from components to INTEGERs, to a list, to one SEQUENCE, to the encrypted file. Each
// failing step returns at once and leaves the release of all key material to the destructor of b.
int save_pkcs1(CERTC_CTX ctx, B_KEY_OBJ pvt, const char *path, certstore::FileReplacement *staged) {
    Pkcs1Build b;
    int status = GetPvtKeyParams(pvt, b.components);
    if (status != 0) {
        syslog(LOG_ERR, "savePKCS1KeyToFile: GetPvtKeyParams failed");
        return status;
    }
    // PKCS #1 uses version 0 for a key with two primes, which is what the eight components
    // describe.
    const unsigned char version = 0x00;
    for (int i = 0; i <= kComponents; ++i) {
        // The version takes slot 0, so component i - 1 lands in slot i: the modulus,
        // components[0], goes to encodings[1].
        status = i == 0 ? encode_integer(ctx, &version, 1, b.encodings[0])
                        : encode_integer(ctx, b.components[i - 1].data, b.components[i - 1].len,
                                         b.encodings[i]);
        if (status != 0) {
            syslog(LOG_ERR, "savePKCS1KeyToFile: %s", kParts[i].encodeFailed);
            return status;
        }
    }
    status = C_CreateListObject(&b.list);
    if (status != 0) {
        syslog(LOG_ERR, "savePKCS1KeyToFile: create list obj failed");
        return status;
    }
    // The list is encoded in the order of adding, so this loop fixes the field order of the
    // finished key.
    for (int i = 0; i <= kComponents; ++i) {
        status = C_AddItemToList(b.list, &b.encodings[i], nullptr);
        if (status != 0) {
            syslog(LOG_ERR, "savePKCS1KeyToFile: %s", kParts[i].addFailed);
            return status;
        }
    }
    status = C_DEREncodeList(ctx, VT_SEQUENCE, VTC_UNIVERSAL, b.list, &b.der.data, &b.der.len);
    if (status != 0) {
        syslog(LOG_ERR, "savePKCS1KeyToFile: ASN encode pkcs1 key failed");
        return status;
    }
    status = write_key_file(b.der.data, static_cast<int>(b.der.len), path, staged);
    if (status != 0) syslog(LOG_ERR, "savePKCS1KeyToFile: SaveEncryptKeyToFile failed");
    return status;
}

}  // namespace

int savePKCS1KeyToFile(CERTC_CTX ctx, B_KEY_OBJ pvt, const char *path) noexcept {
    return save_pkcs1(ctx, pvt, path, nullptr);
}

int certstore::stage_pkcs1_key_file(CERTC_CTX ctx, B_KEY_OBJ pvt, const char *path,
                                    FileReplacement &staged) noexcept {
    return save_pkcs1(ctx, pvt, path, &staged);
}
