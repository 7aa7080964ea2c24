// One certificate with its private key and its CA certificate as a PKCS #12
// file, through the session's export database.
#include "libcertstore/pkcs12_export.h"

#include <syslog.h>

#include <climits>
#include <cstring>

#include "libcertstore/ber_files.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/key_files.h"
#include "libcertstore/kit_scope.h"
#include "libcertstore/platform_routines.h"
#include "platform/crypto/certc_pkcs12.h"

namespace {

using namespace certstore;
using namespace cryptoc;

// Puts a certificate and its key into a database service bound from the session, then has the kit
// build the certificate path from that database and a list of CA certificates and encode
// everything as one PKCS #12 item, which is saved last. Failing steps return through failed, which
// logs the status. The kit objects and buffers sit in holders that release them on any return, in
// reverse order of declaration, so the database, declared first, is unbound last. The session
// stays the caller's and must outlive the call.
constexpr char kExportDatabase[] = "PKCS #12 export database";

// Hands its argument back, so that a step can log and return in one statement.
int failed(int status) {
    syslog(LOG_ERR, "PKCS12 ExportKeyAndCertsToPKCS12 st=%x", status);
    return status;
}

// The session's export database, bound for one export: what the export
// puts into it goes again with the binding.
struct Database {
    SERVICE p = nullptr;
    Database() = default;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database() { C_UnbindService(&p); }
};

// The PKCS #12 structure, released with free.
struct Pfx {
    ITEM item{};
    Pfx() = default;
    Pfx(const Pfx &) = delete;
    Pfx &operator=(const Pfx &) = delete;
    ~Pfx() { free(item.data); }
};

// Looks at no more than 64 characters: a text of 63 passes, one of 64 or more is refused.
bool too_long(const char *text) {
    return strnlen(text, PKCS12_TEXT_MAX + 1) > PKCS12_TEXT_MAX;
}

}  // namespace

// For "ab", n is 2 and len is 6, and the item holds 00 61 00 62 00 00. An empty password gives
// just the two zero bytes.
int RSA_FormatPkcs12Password(const char *password, ITEM *out) noexcept {
    if (!out) return PKCS12_E_ARGUMENT;
    *out = {nullptr, 0};
    if (!password) return PKCS12_E_ARGUMENT;
    size_t n = strlen(password);
    // Keeps 2 * n + 2 within an unsigned int, so the cast below cannot cut the length short.
    if (n > (UINT_MAX - 2) / 2) return PKCS12_E_PASSWORD;
    unsigned int len = static_cast<unsigned int>(2 * n + 2);
    auto *bmp = static_cast<unsigned char *>(T_malloc(len));
    if (!bmp) return PKCS12_E_PASSWORD;
    for (size_t i = 0; i < n; ++i) {
        bmp[2 * i] = 0x00;
        // Each byte becomes one character of its own; a multi-byte UTF-8 character is not decoded
        // but turns into several.
        bmp[2 * i + 1] = static_cast<unsigned char>(password[i]);
    }
    bmp[len - 2] = bmp[len - 1] = 0x00;
    *out = {bmp, len};
    return 0;
}

int ExportKeyAndCertsToPKCS12(CERTC_CTX ctx, const char *password, const char *certPath,
                              const char *keyPath, const char *caPath,
                              const char *pfxPath) noexcept {
    if (!ctx || !password || !certPath || !keyPath || !caPath || !pfxPath || too_long(pfxPath))
        return failed(PKCS12_E_ARGUMENT);

    Database db;
    int status = C_BindService(ctx, SPT_DATABASE, kExportDatabase, &db.p);
    if (status != 0) return failed(status);

    OwnedCert cert;
    OwnedKey key;
    status = GetCertAndPvtKey(ctx, certPath, keyPath, &cert.p, &key.p);
    if (status != 0) return failed(status);
    // A key that is not the certificate's is refused here.
    if ((status = C_InsertCert(db.p, cert.p)) != 0 ||
        (status = C_InsertPrivateKey(db.p, cert.p, key.p)) != 0)
        return failed(status);
    // Two fields are used below: the subject name given to the export and notBefore, the time for
    // the path check. Taking notBefore instead of the current time lets the check work without
    // regard to the handset's clock.
    CERT_FIELDS fields{};
    if ((status = C_GetCertFields(cert.p, &fields)) != 0) return failed(status);

    OwnedList cas;
    if ((status = C_CreateListObject(&cas.p)) != 0) return failed(status);
    if ((status = AddCertsToListPrompt(ctx, caPath, cas.p)) != 0) {
        syslog(LOG_ERR, "AddCertsToListPrompt st=%x", status);
        return failed(status);
    }
    OwnedList crls;
    unsigned int crlCount = 0;
    if ((status = C_CreateListObject(&crls.p)) != 0 || (status = C_InsertCRLs(db.p, crls.p)) != 0 ||
        (status = C_GetListObjectCount(crls.p, &crlCount)) != 0)
        return failed(status);

    OwnedItem bmp;
    // The length is tested first, so an overlong password is never converted. It is reported as
    // PKCS12_E_PASSWORD, unlike an overlong path, which gives PKCS12_E_ARGUMENT at the start.
    if (too_long(password) || RSA_FormatPkcs12Password(password, &bmp.item) != 0) {
        syslog(LOG_ERR, "RSA_FormatPkcs12Password");
        return failed(PKCS12_E_PASSWORD);
    }

    // Revocation is checked only when the database yielded CRLs: a count of 0 selects
    // REVOCATION_NONE, a count of 2 REVOCATION_CHECK.
    CERT_PATH_CTX path{
        PATH_BUILD, crlCount ? REVOCATION_CHECK : REVOCATION_NONE, cas.p, nullptr, fields.notBefore,
        db.p};
    Pfx pfx;
    status = C_ExportPKCS12(ctx, PKCS12_VERSION, &fields.subjectName, &path, PKCS12_PBE_SHA1_3DES,
                            PKCS12_MAC_HMAC_SHA1, PKCS12_ITERATIONS, PKCS12_FORMAT_SHROUDED_KEYS,
                            &bmp.item, &pfx.item);
    if (status != 0) return failed(status);
    if (saveToFile(pfx.item.data, pfx.item.len, nullptr, nullptr, pfxPath) != 0) return failed(1);
    return 0;
}
