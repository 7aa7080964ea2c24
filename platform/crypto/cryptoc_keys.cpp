// Asymmetric keys in key objects: RSA key pairs generated from a random
// object, and RSA and DSA keys set from and given in their DER forms. Every
// key lives in the layer's library context, so whatever OpenSSL does with it
// later draws its random bytes where the kit says it must.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <new>

#include "platform/crypto/cryptoc_library.h"
#include "platform/crypto/cryptoc_objects.h"
#include "platform/crypto/ossl_ptr.h"

namespace cryptoc {

const B_ALGORITHM_METHOD AM_RSA_KEY_GEN = {"AM_RSA_KEY_GEN"};

namespace {

constexpr unsigned int kMinModulusBits = 512;  // OpenSSL makes nothing smaller
constexpr unsigned int kMaxModulusBits = 16384;

using ossl::Pkey;

// What each DER form is: public or private, which algorithm, under which
// algorithm identifier.
struct Form {
    B_INFO_TYPE type;
    bool isPrivate;
    const char *algorithm;  // OpenSSL's key type name
    int nid;                // the algorithm identifier the DER must carry
};

// DSA stands under two identifiers, and each type accepts just its own: a DER carrying NID_dsa is
// refused as KI_DSAPublicBER, though the key itself is DSA.
const Form kForms[] = {
    {KI_RSAPublicBER, false, "RSA", NID_rsaEncryption},
    {KI_PKCS_RSAPrivateBER, true, "RSA", NID_rsaEncryption},
    {KI_DSAPublicBER, false, "DSA", NID_dsa_2},
    {KI_DSAPrivateBER, true, "DSA", NID_dsa_2},
    {KI_DSAPublicX957BER, false, "DSA", NID_dsa},
    {KI_DSAPrivateX957BER, true, "DSA", NID_dsa},
};

// Null for a type without a DER form to set from, such as KI_PKCS_RSAPrivate, which can only be
// got.
const Form *form_of(B_INFO_TYPE type) {
    for (const Form &f : kForms)
        if (f.type == type) return &f;
    return nullptr;
}

// A SubjectPublicKeyInfo that is all of der and carries f's identifier.
Pkey public_from(const Form &f, const ITEM &der) {
    const unsigned char *p = der.data;
    ossl::Spki spki(d2i_X509_PUBKEY(nullptr, &p, der.len));
    // d2i moves p past what it read, so a p short of the end means trailing bytes, and these are
    // refused.
    if (!spki || p != der.data + der.len) return nullptr;
    ASN1_OBJECT *oid = nullptr;
    if (!X509_PUBKEY_get0_param(&oid, nullptr, nullptr, nullptr, spki.get()) ||
        OBJ_obj2nid(oid) != f.nid)
        return nullptr;
    OSSL_LIB_CTX *lib = library();
    if (!lib) return nullptr;
    // The first parse served the checks and moved p. This second one, from the start again, makes
    // the key in the layer's own context.
    p = der.data;
    return Pkey(d2i_PUBKEY_ex(nullptr, &p, der.len, lib, nullptr));
}

// A PKCS #8 PrivateKeyInfo, not encrypted, that is all of der and carries
// f's identifier.
Pkey private_from(const Form &f, const ITEM &der) {
    const unsigned char *p = der.data;
    ossl::Pkcs8 p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, der.len));
    if (!p8 || p != der.data + der.len) return nullptr;
    const ASN1_OBJECT *oid = nullptr;
    if (!PKCS8_pkey_get0(&oid, nullptr, nullptr, nullptr, p8.get()) || OBJ_obj2nid(oid) != f.nid)
        return nullptr;
    OSSL_LIB_CTX *lib = library();
    if (!lib) return nullptr;
    // The parsed structure converts directly, so the DER is not read a second time.
    return Pkey(EVP_PKCS82PKEY_ex(p8.get(), lib, nullptr));
}

// Adds an empty record to the key object, which owns it until clear_asymmetric. The caller fills
// it in afterwards. Null means out of memory, whether for the record or for the list.
KeyObject::Given *keep(KeyObject &key, B_INFO_TYPE type) {
    auto *given = new (std::nothrow) KeyObject::Given{type, {nullptr, 0}, {}, {}};
    if (!given) return nullptr;
    try {
        key.given.push_back(given);
    } catch (...) {
        delete given;
        return nullptr;
    }
    return given;
}

// An i2d function's output, kept in the key object.
template <typename Encode>
int give_der(void **info, KeyObject &key, B_INFO_TYPE type, Encode encode) {
    // A null pointer makes the i2d function allocate the buffer itself.
    unsigned char *der = nullptr;
    int n = encode(&der);
    if (n <= 0) return BE_WRONG_KEY_INFO;
    KeyObject::Given *given = keep(key, type);
    if (!given) {
        // The encoding may be a private key, so it is wiped and not just freed.
        OPENSSL_clear_free(der, static_cast<size_t>(n));
        return BE_ALLOC;
    }
    // From here the record owns the buffer, and the caller's pointer holds until clear_asymmetric.
    given->item = {der, static_cast<unsigned int>(n)};
    *info = &given->item;
    return 0;
}

int give_pkcs8(void **info, KeyObject &key, B_INFO_TYPE type) {
    ossl::Pkcs8 p8(EVP_PKEY2PKCS8(key.pkey));
    if (!p8) return BE_WRONG_KEY_INFO;
    return give_der(info, key, type,
                    [&](unsigned char **der) { return i2d_PKCS8_PRIV_KEY_INFO(p8.get(), der); });
}

// Gives the eight numbers of an RSA private key as big-endian byte strings. kNames and slots run
// in the same order, so an entry moved in one must move in the other.
int give_rsa_components(void **info, KeyObject &key) {
    static const char *const kNames[] = {
        OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
        OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
        OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
        OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
    };
    // Kept before it is filled: if a later step fails, the record stays in the key object with the
    // parts made so far, and *info is not set.
    KeyObject::Given *given = keep(key, KI_PKCS_RSAPrivate);
    if (!given) return BE_ALLOC;
    try {
        // With room for all eight, push_back below cannot throw and lose a buffer that nothing
        // owns yet.
        given->parts.reserve(8);
    } catch (...) {
        return BE_ALLOC;
    }
    ITEM *slots[] = {
        &given->components.modulus,          &given->components.publicExponent,
        &given->components.privateExponent,  &given->components.prime[0],
        &given->components.prime[1],         &given->components.primeExponent[0],
        &given->components.primeExponent[1], &given->components.coefficient,
    };
    for (size_t i = 0; i < 8; ++i) {
        BIGNUM *raw = nullptr;
        // A number the key does not hold ends the call, so the caller never gets a partial set.
        if (!EVP_PKEY_get_bn_param(key.pkey, kNames[i], &raw)) return BE_WRONG_KEY_INFO;
        ossl::SecretBn bn(raw);
        int n = BN_num_bytes(bn.get());
        // A zero number has length 0, and a null from a zero-size allocation would look like lack
        // of memory, so at least one byte is asked for.
        auto *bytes = static_cast<unsigned char *>(OPENSSL_malloc(n > 0 ? n : 1));
        if (!bytes) return BE_ALLOC;
        // Writes no leading zeros, so lengths vary with the value: 65537 takes three bytes, 01 00
        // 01.
        BN_bn2bin(bn.get(), bytes);
        // Kept at once, so that a later failure still clears it.
        given->parts.push_back({bytes, static_cast<unsigned int>(n)});
        *slots[i] = given->parts.back();
    }
    *info = &given->components;
    return 0;
}

// The public half of a pair, as a key of its own.
Pkey public_half(EVP_PKEY *pair) {
    // Going through the public DER leaves the private numbers behind; sharing the pair would carry
    // them along.
    unsigned char *der = nullptr;
    int n = i2d_PUBKEY(pair, &der);
    if (n <= 0) return nullptr;
    // d2i moves p, while der keeps the start for the free below.
    const unsigned char *p = der;
    OSSL_LIB_CTX *lib = library();
    Pkey pub(lib ? d2i_PUBKEY_ex(nullptr, &p, n, lib, nullptr) : nullptr);
    OPENSSL_free(der);
    return pub;
}

}  // namespace

// Checks everything before it touches the key, so a refused DER leaves the key as it was. The key
// must not hold a pkey yet, since the old pointer is overwritten and not freed.
int set_asymmetric(KeyObject &key, B_INFO_TYPE type, const ITEM &der) {
    const Form *f = form_of(type);
    if (!f) return BE_KEY_INFO;
    // The d2i functions take a signed long, so where long has 32 bits a greater length would turn
    // negative.
    if (!der.data || der.len == 0 || der.len > static_cast<unsigned int>(LONG_MAX))
        return BE_KEY_INFO;
    Pkey pkey = f->isPrivate ? private_from(*f, der) : public_from(*f, der);
    if (!pkey || !EVP_PKEY_is_a(pkey.get(), f->algorithm)) return BE_KEY_INFO;
    key.pkey = pkey.release();
    key.isPrivate = f->isPrivate;
    key.info = type;
    return 0;
}

// Goes by the OpenSSL key, not by the type it was set as, so a private RSA key can also give its
// public form.
int get_asymmetric(void **info, KeyObject &key, B_INFO_TYPE type) {
    if (!key.pkey) return BE_WRONG_KEY_INFO;
    const bool rsa = EVP_PKEY_is_a(key.pkey, "RSA");
    const bool dsa = EVP_PKEY_is_a(key.pkey, "DSA");
    switch (type) {
        case KI_RSAPublicBER:
        case KI_DSAPublicX957BER:
            if (type == KI_RSAPublicBER ? !rsa : !dsa) return BE_WRONG_KEY_INFO;
            return give_der(info, key, type,
                            [&](unsigned char **der) { return i2d_PUBKEY(key.pkey, der); });
        case KI_PKCS_RSAPrivateBER:
        case KI_DSAPrivateX957BER:
            if (!key.isPrivate || (type == KI_PKCS_RSAPrivateBER ? !rsa : !dsa))
                return BE_WRONG_KEY_INFO;
            return give_pkcs8(info, key, type);
        case KI_PKCS_RSAPrivate:
            if (!key.isPrivate || !rsa) return BE_WRONG_KEY_INFO;
            return give_rsa_components(info, key);
        default:
            return BE_WRONG_KEY_INFO;
    }
}

// Ends the life of everything get_asymmetric gave out for this key. The components point at the
// same buffers as parts, so they are not freed separately.
void clear_asymmetric(KeyObject &key) {
    for (KeyObject::Given *given : key.given) {
        OPENSSL_clear_free(given->item.data, given->item.len);
        for (ITEM &part : given->parts) OPENSSL_clear_free(part.data, part.len);
        delete given;
    }
    key.given.clear();
    EVP_PKEY_free(key.pkey);  // clears a private key's numbers
    key.pkey = nullptr;
}

// Only checks and marks the object; the OpenSSL context is made in B_GenerateKeyPair. That call
// leaves the mark in place, so one init serves several pairs.
int B_GenerateInit(B_ALGORITHM_OBJ obj, B_ALGORITHM_CHOOSER chooser, A_SURRENDER_CTX *) {
    if (!obj) return BE_ARGUMENT;
    if (obj->info != AI_RSAKeyGen) return BE_ALGORITHM_NOT_SET;
    if (!chooser_has(chooser, AM_RSA_KEY_GEN)) return BE_METHOD_NOT_IN_CHOOSER;
    if (obj->modulusBits < kMinModulusBits || obj->modulusBits > kMaxModulusBits)
        return BE_MODULUS_LEN;
    obj->operation = Operation::generate;
    return 0;
}

int B_GenerateKeyPair(B_ALGORITHM_OBJ obj, B_KEY_OBJ publicKey, B_KEY_OBJ privateKey,
                      B_ALGORITHM_OBJ random, A_SURRENDER_CTX *) {
    if (!obj || !publicKey || !privateKey || publicKey == privateKey) return BE_ARGUMENT;
    if (obj->operation != Operation::generate) return BE_NOT_INITIALIZED;
    // A non-zero info marks a key object as set. Both must be empty, as their pointers are filled
    // in below without a free.
    if (publicKey->info || privateKey->info) return BE_KEY_ALREADY_SET;
    if (!random || random->info != AI_X962Random_V0) return BE_RANDOM_OBJ;
    if (!random->random) return BE_NOT_INITIALIZED;

    // Never OpenSSL's default context: its random bytes are not the kit's.
    OSSL_LIB_CTX *lib = library();
    if (!lib) return BE_KEY_GEN;
    ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(lib, "RSA", nullptr));
    // The exponent is read as big-endian bytes: 01 00 01 gives 65537.
    ossl::Bn e(BN_bin2bn(obj->exponent.data(), static_cast<int>(obj->exponent.size()), nullptr));
    if (!ctx || !e || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(obj->modulusBits)) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) <= 0)
        return BE_KEY_GEN;

    EVP_PKEY *raw = nullptr;
    int generated = 0;
    int randomStatus = 0;
    {
        // While the scope lives, draw() on this thread takes its bytes from the caller's random
        // object. The block ends it right after the generation, and the status must be read before
        // that.
        RandomScope scope(random);
        generated = EVP_PKEY_generate(ctx.get(), &raw);
        randomStatus = scope.status();
    }
    Pkey pair(raw);
    // Tested first, so that the caller learns of the random object's own error and not just
    // BE_KEY_GEN. The pair already has an owner here and is freed on return.
    if (randomStatus != 0) return randomStatus;
    if (generated <= 0 || !pair) return BE_KEY_GEN;

    // Made before either key object is changed, so a failure leaves both empty. Nothing after this
    // can fail.
    Pkey pub = public_half(pair.get());
    if (!pub) return BE_KEY_GEN;
    publicKey->pkey = pub.release();
    publicKey->isPrivate = false;
    publicKey->info = KI_RSAPublicBER;
    privateKey->pkey = pair.release();
    privateKey->isPrivate = true;
    privateKey->info = KI_PKCS_RSAPrivateBER;
    return 0;
}

}  // namespace cryptoc
