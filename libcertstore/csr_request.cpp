// The request itself: the subject, a new key pair with its key files and
// the extension request go into the kit's request object, the new key signs
// it, and its DER is written as PEM.
#include <syslog.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "libcertstore/ber_files.h"
#include "libcertstore/csr_job.h"
#include "libcertstore/key_files.h"
#include "libcertstore/platform_routines.h"
#include "libcertstore/user_files.h"

namespace {

using namespace cryptoc;

constexpr const char kBegin[] = "-----BEGIN CERTIFICATE REQUEST-----\r\n";
constexpr const char kEnd[] = "-----END CERTIFICATE REQUEST-----\r\n";
constexpr const char kEol[] = "\r\n";
constexpr unsigned int kLineBytes = 48;  // the DER bytes of one 64-character line
static_assert(B_Base64Length(kLineBytes) == 64);

// What CreatePkcs10Object makes, released whatever becomes of the job.
struct RequestParts {
    NAME_OBJ name = nullptr;
    B_KEY_OBJ pub = nullptr;
    B_KEY_OBJ pvt = nullptr;
    ATTRIBUTES_OBJ attrs = nullptr;
    ITEM spki = {};
    unsigned char *pem = nullptr;
    unsigned int pemLen = 0;

    RequestParts() = default;
    RequestParts(const RequestParts &) = delete;
    RequestParts &operator=(const RequestParts &) = delete;
    ~RequestParts() {
        C_DestroyNameObject(&name);
        B_DestroyKeyObject(&pub);
        B_DestroyKeyObject(&pvt);
        C_DestroyAttributesObject(&attrs);
        certstore::free_item(spki);
        free(pem);
    }
};

// The DER as the body of the PEM file: base64 in lines of 64 characters,
// each of them, the last and shorter one too, ending with "\r\n".
int pem_body(const unsigned char *der, unsigned int len, RequestParts &parts) {
    unsigned long lines = (static_cast<unsigned long>(len) + kLineBytes - 1) / kLineBytes;
    unsigned long size = B_Base64Length(len) + lines * (sizeof kEol - 1);
    if (size > UINT_MAX) return E_INVALID_PARAMETER;
    auto *buf = static_cast<unsigned char *>(malloc(size ? size : 1));
    if (!buf) return E_ALLOC;
    parts.pem = buf;
    unsigned int at = 0;
    for (unsigned int from = 0; from < len; from += kLineBytes) {
        unsigned int n = len - from < kLineBytes ? len - from : kLineBytes;
        unsigned int written = 0;
        int status =
            B_EncodeBase64(der + from, n, buf + at, static_cast<unsigned int>(size) - at, &written);
        if (status != 0) return status;
        at += written;
        memcpy(buf + at, kEol, sizeof kEol - 1);
        at += sizeof kEol - 1;
    }
    parts.pemLen = at;
    return 0;
}

// Steps 3 to 7: everything after the key pair.
int fill_sign_and_write(PKCS10_OBJ request, CsrAppContext *app, RequestParts &parts) {
    int status = RSA_GetKeyBer(CSR_KEY_PUBLIC, parts.pub, &parts.spki);
    if (status != 0) return status;
    if ((status = C_CreateAttributesObject(&parts.attrs)) != 0 ||
        (status = GetAttributesObject(parts.attrs, &app->context)) != 0)
        return status;
    const PKCS10_FIELDS fields{0, parts.name, parts.spki, parts.attrs};
    if ((status = C_SetPKCS10Fields(request, &fields)) != 0) return status;
    // A signing failure is logged there; the DER that follows fails too.
    RSA_SignPkcs10Obj(request, parts.pvt);
    unsigned char *der = nullptr;
    unsigned int len = 0;
    if ((status = C_GetPKCS10DER(request, &der, &len)) != 0) return status;
    if ((status = pem_body(der, len, parts)) != 0) return status;
    return saveToFile(parts.pem, parts.pemLen, kBegin, kEnd, certstore::kUserRequest);
}

int input_failed(int status) {
    syslog(LOG_DEBUG, "RSA_GetInputToPkcs10Object(status = %d", status);
    return status;
}

}  // namespace

int CreatePkcs10Object(PKCS10_OBJ request, CsrAppContext *app, const CsrNameSet *set) noexcept {
    if (!request || !app || !set) return input_failed(E_INVALID_PARAMETER);
    RequestParts parts;
    int status = C_CreateNameObject(&parts.name);
    if (status == 0 && (status = createNameObject(parts.name, set)) != 0)
        syslog(LOG_ERR, "createName failed");
    if (status != 0) return input_failed(status);

    if (csr_genKey(app, set->keyBits, certstore::kUserKeyBase, &parts.pub, &parts.pvt) != 0) {
        syslog(LOG_ERR, "csr_genKey failed");
        return -1;
    }
    status = fill_sign_and_write(request, app, parts);
    return status == 0 ? 0 : input_failed(status);
}

int RSA_SignPkcs10Obj(PKCS10_OBJ request, B_KEY_OBJ pvt) noexcept {
    int status = C_SignCertRequest(request, pvt, AI_SHA1WithRSAEncryption);
    if (status != 0) syslog(LOG_DEBUG, "RSA_SignPkcs10Obj status=%d\n", status);
    return status;
}

int GetAttributesObject(ATTRIBUTES_OBJ attrs, CERTC_CTX *ctx) noexcept {
    if (!attrs || !ctx) return E_INVALID_PARAMETER;
    unsigned char *ber = nullptr;
    unsigned int len = 0;
    int status = getBERdataBufferFromFile(certstore::kRequestExtensions, &ber, &len);
    if (status != 0) return status;
    EXTENSIONS_OBJ ext = nullptr;
    status = C_CreateExtensionsObject(&ext, CT_CERT_EXTENSIONS, *ctx);
    if (status == 0 && (status = C_SetExtensionsObjectBER(ext, ber, len)) != 0)
        syslog(LOG_ERR, "GetAttributesObject: <%s> holds no DER certificate extensions",
               certstore::kRequestExtensions);
    if (status == 0) status = C_AddExtensionRequest(attrs, ext);
    C_DestroyExtensionsObject(&ext);
    T_free(ber);
    return status;
}
