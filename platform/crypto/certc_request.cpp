// Extensions, attributes and PKCS #10 request objects. The request lives in
// the layer's library context, so the RSA operation of its signature draws
// its blinding bytes from the kit's generators like every other key
// operation here.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <new>

#include "platform/crypto/certc_request_objects.h"
#include "platform/crypto/cryptoc_library.h"
#include "platform/crypto/cryptoc_objects.h"
#include "platform/crypto/ossl_ptr.h"

namespace cryptoc {

namespace {

using Extensions = STACK_OF(X509_EXTENSION);

// Takes null too, so the destroy functions need not ask whether anything was set.
void free_extensions(Extensions *exts) {
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
}

// Copies each extension as well as the stack, so source and copy can be destroyed in either order.
// Null on failure.
Extensions *copy_extensions(const Extensions *exts) {
    return sk_X509_EXTENSION_deep_copy(exts, X509_EXTENSION_dup, X509_EXTENSION_free);
}

}  // namespace

// exts is owned, and null until C_SetExtensionsObjectBER succeeds; that null is also how a second
// set is told from the first.
struct ExtensionsObject {
    Extensions *exts = nullptr;
};

// Holds its own copy of the extensions, or null when no extension request was added.
struct AttributesObject {
    Extensions *extensionRequest = nullptr;
};

// The object moves through three states: created with an empty req, fields set, signed. fieldsSet
// lets signing go ahead, and a non-null der lets C_GetPKCS10DER answer; len counts only together
// with der.
struct Pkcs10Object {
    X509_REQ *req = nullptr;
    bool fieldsSet = false;
    unsigned char *der = nullptr;  // once signed
    unsigned int len = 0;
};

// --- extensions ---

int C_CreateExtensionsObject(EXTENSIONS_OBJ *ext, int kind, CERTC_CTX ctx) {
    if (!ext) return E_INVALID_PARAMETER;
    *ext = nullptr;
    if (!ctx) return E_INVALID_PARAMETER;
    if (kind != CT_CERT_EXTENSIONS) return E_NOT_SUPPORTED;
    *ext = new (std::nothrow) ExtensionsObject;
    return *ext ? 0 : E_ALLOC;
}

int C_SetExtensionsObjectBER(EXTENSIONS_OBJ ext, const unsigned char *ber, unsigned int len) {
    if (!ext || (!ber && len > 0) || ext->exts) return E_INVALID_PARAMETER;
    if (len == 0 || len > static_cast<unsigned int>(LONG_MAX)) return E_INVALID_BER;
    const unsigned char *p = ber;
    // An empty SEQUENCE, 30 00, decodes without error but holds no extension, so the count is
    // checked besides the result and the end position.
    Extensions *exts = d2i_X509_EXTENSIONS(nullptr, &p, static_cast<long>(len));
    // Extensions ::= SEQUENCE SIZE (1..MAX) OF Extension
    if (!exts || p != ber + len || sk_X509_EXTENSION_num(exts) < 1) {
        // exts is not null when only the count or the trailing bytes were wrong, so it has to be
        // freed here.
        free_extensions(exts);
        return E_INVALID_BER;
    }
    ext->exts = exts;
    return 0;
}

void C_DestroyExtensionsObject(EXTENSIONS_OBJ *ext) {
    if (!ext || !*ext) return;
    free_extensions((*ext)->exts);
    delete *ext;
    *ext = nullptr;
}

// --- attributes ---

int C_CreateAttributesObject(ATTRIBUTES_OBJ *attrs) {
    if (!attrs) return E_INVALID_PARAMETER;
    *attrs = new (std::nothrow) AttributesObject;
    return *attrs ? 0 : E_ALLOC;
}

int C_AddExtensionRequest(ATTRIBUTES_OBJ attrs, EXTENSIONS_OBJ ext) {
    // The extensions object must have been set already, and a second request is refused, not
    // merged.
    if (!attrs || !ext || !ext->exts || attrs->extensionRequest) return E_INVALID_PARAMETER;
    attrs->extensionRequest = copy_extensions(ext->exts);
    return attrs->extensionRequest ? 0 : E_ALLOC;
}

void C_DestroyAttributesObject(ATTRIBUTES_OBJ *attrs) {
    if (!attrs || !*attrs) return;
    free_extensions((*attrs)->extensionRequest);
    delete *attrs;
    *attrs = nullptr;
}

// --- requests ---

int C_CreatePKCS10Object(CERTC_CTX ctx, PKCS10_OBJ *request) {
    if (!request) return E_INVALID_PARAMETER;
    *request = nullptr;
    if (!ctx) return E_INVALID_PARAMETER;
    OSSL_LIB_CTX *lib = library();
    if (!lib) return E_ALLOC;
    auto *r = new (std::nothrow) Pkcs10Object;
    if (!r) return E_ALLOC;
    // The request takes the library context here, at creation; the functions that fill and sign it
    // work on this same req.
    r->req = X509_REQ_new_ex(lib, nullptr);
    if (!r->req) {
        delete r;
        return E_ALLOC;
    }
    *request = r;
    return 0;
}

int C_SetPKCS10Fields(PKCS10_OBJ request, const PKCS10_FIELDS *fields) {
    if (!request || !fields || request->fieldsSet || fields->version != 0 || !fields->subjectName)
        return E_INVALID_PARAMETER;
    const ITEM &spki = fields->publicKey;
    if (!spki.data || spki.len == 0 || spki.len > static_cast<unsigned int>(LONG_MAX))
        return E_INVALID_BER;
    OSSL_LIB_CTX *lib = library();
    if (!lib) return E_ALLOC;
    const unsigned char *p = spki.data;
    // The key is only a carrier: X509_REQ_set_pubkey encodes it into the request, so it may go at
    // the end of this function.
    ossl::Pkey key(d2i_PUBKEY_ex(nullptr, &p, static_cast<long>(spki.len), lib, nullptr));
    if (!key || p != spki.data + spki.len) return E_INVALID_BER;

    X509_REQ *req = request->req;
    if (!X509_REQ_set_version(req, 0) ||
        !X509_REQ_set_subject_name(req, fields->subjectName->name) ||
        !X509_REQ_set_pubkey(req, key.get()))
        return E_ALLOC;
    // Null attributes, or attributes without an extension request, are no error; the request
    // simply carries no extensions.
    if (fields->attributes && fields->attributes->extensionRequest &&
        !X509_REQ_add_extensions(req, fields->attributes->extensionRequest))
        return E_ALLOC;
    // Set last, so a call that failed leaves the object unsigned and open to another try, while a
    // successful one closes it.
    request->fieldsSet = true;
    return 0;
}

int C_SignCertRequest(PKCS10_OBJ request, B_KEY_OBJ privateKey, B_INFO_TYPE signature) {
    if (!request) return E_INVALID_PARAMETER;
    // The order of the checks decides the status: a missing key object is reported before an
    // unsupported algorithm, and an empty key object only after both and the fields.
    if (!privateKey) return E_NO_PRIVATE_KEY;
    if (signature != AI_SHA1WithRSAEncryption) return E_NOT_SUPPORTED;
    if (!request->fieldsSet) return E_INVALID_PARAMETER;
    if (!privateKey->pkey) return BE_KEY_NOT_SET;
    if (!privateKey->isPrivate || !EVP_PKEY_is_a(privateKey->pkey, "RSA"))
        return BE_WRONG_KEY_FOR_ALGORITHM;
    OSSL_LIB_CTX *lib = library();
    if (!lib) return BE_CIPHER;

    std::unique_ptr<EVP_MD_CTX, ossl::Deleter<&EVP_MD_CTX_free>> md(EVP_MD_CTX_new());
    if (!md) return BE_ALLOC;
    // The two calls report success differently: init returns 1, while X509_REQ_sign_ctx returns
    // the signature's length, so anything above 0 is good.
    if (EVP_DigestSignInit_ex(md.get(), nullptr, "SHA1", lib, nullptr, privateKey->pkey, nullptr) !=
            1 ||
        X509_REQ_sign_ctx(request->req, md.get()) <= 0)
        return BE_CIPHER;
    // A null der makes i2d_X509_REQ allocate the buffer itself, which is why OPENSSL_free releases
    // it.
    unsigned char *der = nullptr;
    int n = i2d_X509_REQ(request->req, &der);
    if (n <= 0) return E_ALLOC;
    // The earlier DER is dropped only after the new encoding exists. Signing again therefore ends
    // the life of a pointer C_GetPKCS10DER gave out before.
    OPENSSL_free(request->der);
    request->der = der;
    request->len = static_cast<unsigned int>(n);
    return 0;
}

// The buffer stays the request's: it lasts until the next successful signing or the destroy call,
// and the caller must not free it.
int C_GetPKCS10DER(PKCS10_OBJ request, unsigned char **der, unsigned int *len) {
    if (!request || !der || !len) return E_INVALID_PARAMETER;
    if (!request->der) return E_NOT_SIGNED;
    *der = request->der;
    *len = request->len;
    return 0;
}

// Works in any state, since der is null for an unsigned request and OpenSSL's free functions
// accept null. The caller's pointer is cleared, so a second call does nothing.
void C_DestroyPKCS10Object(PKCS10_OBJ *request) {
    if (!request || !*request) return;
    OPENSSL_free((*request)->der);
    X509_REQ_free((*request)->req);
    delete *request;
    *request = nullptr;
}

}  // namespace cryptoc
