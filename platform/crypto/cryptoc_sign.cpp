// Signatures: sha1WithRSAEncryption (PKCS #1 v1.5 over SHA-1) with a key
// object's private key, in the layer's library context.
#include <openssl/evp.h>

#include "platform/crypto/cryptoc_library.h"
#include "platform/crypto/cryptoc_objects.h"

namespace cryptoc {

const B_ALGORITHM_METHOD AM_SHA = {"AM_SHA"};
const B_ALGORITHM_METHOD AM_RSA_CRT_ENCRYPT = {"AM_RSA_CRT_ENCRYPT"};

namespace {

// Guards update and final: only a successful B_SignInit puts the object in the sign operation.
int signing(B_ALGORITHM_OBJ obj) {
    if (!obj) return BE_ARGUMENT;
    if (obj->info != AI_SHA1WithRSAEncryption) return BE_ALGORITHM_NOT_SET;
    return obj->operation == Operation::sign ? 0 : BE_NOT_INITIALIZED;
}

}  // namespace

int B_SignInit(B_ALGORITHM_OBJ obj, B_KEY_OBJ key, B_ALGORITHM_CHOOSER chooser, A_SURRENDER_CTX *) {
    if (!obj) return BE_ARGUMENT;
    if (obj->info != AI_SHA1WithRSAEncryption) return BE_ALGORITHM_NOT_SET;
    if (!key || !key->pkey) return BE_KEY_NOT_SET;
    if (!key->isPrivate || !EVP_PKEY_is_a(key->pkey, "RSA")) return BE_WRONG_KEY_FOR_ALGORITHM;
    if (!chooser_has(chooser, AM_SHA) || !chooser_has(chooser, AM_RSA_CRT_ENCRYPT))
        return BE_METHOD_NOT_IN_CHOOSER;
    OSSL_LIB_CTX *lib = library();
    if (!lib) return BE_CIPHER;
    // Cleared before the old context is freed, so if a step below fails, update and final refuse
    // the object instead of using a context that is not ready.
    obj->operation = Operation::none;
    EVP_MD_CTX_free(obj->sign);
    obj->sign = EVP_MD_CTX_new();
    if (!obj->sign) return BE_ALLOC;
    // Fetching from the layer's context makes random bytes drawn while signing come through
    // RandomScope.
    if (EVP_DigestSignInit_ex(obj->sign, nullptr, "SHA1", lib, nullptr, key->pkey, nullptr) != 1)
        return BE_CIPHER;
    obj->operation = Operation::sign;
    return 0;
}

int B_SignUpdate(B_ALGORITHM_OBJ obj, const unsigned char *in, unsigned int inLen,
                 A_SURRENDER_CTX *) {
    if (int status = signing(obj)) return status;
    if (!in && inLen > 0) return BE_ARGUMENT;
    // A failed update ends the operation, since the digest may no longer match the data; a new
    // init is needed.
    if (inLen && EVP_DigestSignUpdate(obj->sign, in, inLen) != 1) {
        obj->operation = Operation::none;
        return BE_CIPHER;
    }
    return 0;
}

int B_SignFinal(B_ALGORITHM_OBJ obj, unsigned char *signature, unsigned int *signatureLen,
                unsigned int maxLen, B_ALGORITHM_OBJ random, A_SURRENDER_CTX *) {
    if (int status = signing(obj)) return status;
    if (!signature || !signatureLen) return BE_ARGUMENT;
    size_t n = 0;
    // With a null buffer this only asks for the size, 256 bytes for a 2048-bit key. If maxLen is
    // too small the operation stays open, and the caller can repeat the call with a larger buffer.
    if (EVP_DigestSignFinal(obj->sign, nullptr, &n) != 1) return BE_CIPHER;
    if (n > maxLen) return BE_OUTPUT_LEN;
    obj->operation = Operation::none;  // a new signature needs a new init
    int signedOk = 0, randomStatus = 0;
    {
        // The scope covers just the signing call, and its status must be read before it closes.
        RandomScope scope(random);
        signedOk = EVP_DigestSignFinal(obj->sign, signature, &n);
        randomStatus = scope.status();
    }
    // Checked first: a failed generation fails the call even when OpenSSL reports a signature, and
    // signatureLen is left untouched.
    if (randomStatus != 0) return randomStatus;
    if (signedOk != 1) return BE_CIPHER;
    *signatureLen = static_cast<unsigned int>(n);
    return 0;
}

}  // namespace cryptoc
