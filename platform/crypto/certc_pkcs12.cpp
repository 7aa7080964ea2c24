// A certificate's fields, lists of certificates, and the PKCS #12 export of
// the memory database's certificates of one subject with their keys and
// certification paths.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/crypto/certc_database.h"
#include "platform/crypto/certc_objects.h"
#include "platform/crypto/certc_services.h"
#include "platform/crypto/cryptoc_library.h"
#include "platform/crypto/ossl_ptr.h"
#include "platform/crypto/x509_time.h"

namespace cryptoc {

namespace {

// C_ExportPKCS12 drives the work here: it checks the settings, converts the password, parses the
// subject name and the trusted certificates, then walks the database entries and lets build_path
// find the CA certificates of each match. make_pkcs12 then packs what was chosen and encodes it.
// The paths are borrowed from the verification contexts, so those must outlive the packing. A
// random scope surrounds the packing alone, and its failure discards the result. The other
// functions read a certificate's fields and move items into and out of a list.
constexpr int kMacSaltLength = 20;
// The PKCS #12 PBE identifiers 1.2.840.113549.1.12.1.N by N, where offered.
constexpr int kPbeNids[] = {NID_undef, NID_undef, NID_undef,
                            NID_pbe_WithSHA1And3_Key_TripleDES_CBC};

using X509Ptr = std::unique_ptr<X509, ossl::Deleter<&X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, ossl::Deleter<&X509_NAME_free>>;
using StorePtr = std::unique_ptr<X509_STORE, ossl::Deleter<&X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, ossl::Deleter<&X509_STORE_CTX_free>>;
using MdPtr = std::unique_ptr<EVP_MD, ossl::Deleter<&EVP_MD_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, ossl::Deleter<&PKCS12_free>>;

// The stack owns its bags, so both go together. Bag pointers returned by the OpenSSL add functions
// are only borrowed from it.
struct BagsDeleter {
    void operator()(STACK_OF(PKCS12_SAFEBAG) * bags) const {
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
};
struct SafesDeleter {
    void operator()(STACK_OF(PKCS7) * safes) const { sk_PKCS7_pop_free(safes, PKCS7_free); }
};
// Frees one reference per element, so whatever is pushed must hand its reference over to the
// stack.
struct CertsDeleter {
    void operator()(STACK_OF(X509) * certs) const { sk_X509_pop_free(certs, X509_free); }
};
using Bags = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsDeleter>;
using Certs = std::unique_ptr<STACK_OF(X509), CertsDeleter>;
using Safes = std::unique_ptr<STACK_OF(PKCS7), SafesDeleter>;

// The password as OpenSSL takes it (UTF-8, which it turns back into the
// very BMPString), cleared when it goes.
class Password {
  public:
    // Refused input or a failed conversion leaves text_ null, which the caller finds through
    // get(). The terminator alone (length 2) is an empty password and is accepted.
    explicit Password(const ITEM &bmp) {
        // Whole characters, the last of them the terminating zero.
        if (!bmp.data || bmp.len < 2 || bmp.len % 2 != 0 || bmp.len > INT_MAX ||
            bmp.data[bmp.len - 2] != 0 || bmp.data[bmp.len - 1] != 0)
            return;
        // The result is a C string, so a zero character inside would cut the password short. "ab"
        // is 00 61 00 62 00 00: i takes 0 and 2, and the terminator at 4 is not looked at.
        for (unsigned int i = 0; i + 2 < bmp.len; i += 2)
            if (bmp.data[i] == 0 && bmp.data[i + 1] == 0) return;  // a zero inside
        text_ = OPENSSL_uni2utf8(bmp.data, static_cast<int>(bmp.len));
    }
    ~Password() {
        if (text_) OPENSSL_clear_free(text_, strlen(text_));
    }
    // A copy would share text_ and free it twice.
    Password(const Password &) = delete;
    Password &operator=(const Password &) = delete;
    const char *get() const { return text_; }

  private:
    char *text_ = nullptr;
};

X509Ptr parse_cert(const ITEM &der) {
    // Where long has 32 bits the bound keeps the length from turning negative in the cast below.
    // Where it has 64, the cast of LONG_MAX gives UINT_MAX and the bound refuses nothing.
    if (!der.data || der.len == 0 || der.len > static_cast<unsigned int>(LONG_MAX)) return nullptr;
    // The object is made first so that the decoded certificate belongs to the layer's library
    // context.
    X509 *x509 = X509_new_ex(library(), nullptr);
    if (!x509) return nullptr;
    const unsigned char *p = der.data;
    // d2i_X509 moves p past what it read; p short of the end means bytes follow the certificate,
    // and that is refused as well.
    if (!d2i_X509(&x509, &p, static_cast<long>(der.len)) || p != der.data + der.len) {
        X509_free(x509);
        return nullptr;
    }
    return X509Ptr(x509);
}

// What goes into the file for one certificate of the subject.
struct Exported {
    // cert and key are borrowed from the database entry and are not freed here.
    X509 *cert;
    EVP_PKEY *key;
    std::vector<X509 *> path;  // its CA certificates, nearest first (the chain's references)
};

// The path of cert up to a certificate of trusted, checked at time.
int build_path(X509 *cert, STACK_OF(X509) * trusted, uint32_t time, StoreCtxPtr &ctx,
               std::vector<X509 *> &path) {
    // The store goes when this function returns, while ctx lives on in the caller.
    // X509_STORE_CTX_init only borrows the store, so afterwards ctx may keep the chain alive but
    // must not verify again.
    StorePtr store(X509_STORE_new());
    if (!store) return E_ALLOC;
    for (int i = 0; i < sk_X509_num(trusted); ++i)
        if (!X509_STORE_add_cert(store.get(), sk_X509_value(trusted, i))) return E_ALLOC;
    ctx.reset(X509_STORE_CTX_new_ex(library(), nullptr));
    // No untrusted certificates are passed, so an intermediate CA can be found only when it is in
    // trusted.
    if (!ctx || !X509_STORE_CTX_init(ctx.get(), store.get(), cert, nullptr)) return E_ALLOC;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    // A trusted certificate may be an intermediate CA: the path ends there.
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
    // time_t may be 32 bits wide on the handset.
    constexpr uint64_t kLatest = static_cast<uint64_t>(std::numeric_limits<time_t>::max());
    // With a 32-bit time_t, 3000000000 becomes 2147483647 instead of a negative time. Setting a
    // time also makes the check use it in place of the clock.
    X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(std::min<uint64_t>(time, kLatest)));
    if (X509_verify_cert(ctx.get()) != 1) return E_NO_PATH;
    STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx.get());
    // Entry 0 is cert itself: a chain of certificate, intermediate, root gives the path
    // intermediate, root. A chain of one leaves path empty. The pointers belong to ctx.
    for (int i = 1; i < sk_X509_num(chain); ++i) path.push_back(sk_X509_value(chain, i));
    return 0;
}

// A null bag counts as failure, so the result of an add call can be passed straight in.
bool add_key_id(PKCS12_SAFEBAG *bag, const unsigned char *id, unsigned int n) {
    return bag && PKCS12_add_localkeyid(bag, const_cast<unsigned char *>(id), static_cast<int>(n));
}

// The PKCS #12 structure of what was chosen, in the shrouded-keys layout.
int make_pkcs12(const std::vector<Exported> &chosen, int pbe, unsigned int iterations,
                const char *password, ITEM *pfx) {
    OSSL_LIB_CTX *lib = library();
    MdPtr sha1(EVP_MD_fetch(lib, "SHA1", nullptr));
    // The stacks exist before the first add because OpenSSL would create one for a null pointer,
    // and the owners here would not know of it.
    Bags certs(sk_PKCS12_SAFEBAG_new_null()), keys(sk_PKCS12_SAFEBAG_new_null());
    Safes safes(sk_PKCS7_new_null());
    if (!sha1 || !certs || !keys || !safes) return E_ALLOC;
    // OpenSSL appends to the stacks it is given.
    STACK_OF(PKCS12_SAFEBAG) *certBags = certs.get(), *keyBags = keys.get();
    STACK_OF(PKCS7) *safeList = safes.get();

    // C_ExportPKCS12 has limited iterations to 1..INT_MAX, so the cast keeps the value.
    const int iter = static_cast<int>(iterations);
    std::vector<const X509 *> added;
    auto add_cert = [&](X509 *cert) -> PKCS12_SAFEBAG * {
        added.push_back(cert);
        return PKCS12_add_cert(&certBags, cert);
    };
    auto is_added = [&](const X509 *cert) {
        // Contents are compared, not pointers. When two chosen certificates share a CA, the second
        // path finds it here and the CA is not added again.
        for (const X509 *x : added)
            if (X509_cmp(x, cert) == 0) return true;
        return false;
    };
    for (const Exported &e : chosen) {
        // The certificate's SHA-1 ties its bag to its key's.
        unsigned char id[EVP_MAX_MD_SIZE];
        unsigned int idLength = 0;
        if (!X509_digest(e.cert, sha1.get(), id, &idLength)) return E_PKCS12;
        if (!add_key_id(add_cert(e.cert), id, idLength)) return E_PKCS12;
        // The 0 is the key usage: no usage attribute is added. Giving a PBE here is what makes the
        // bag a shrouded one.
        PKCS12_SAFEBAG *key =
            PKCS12_add_key_ex(&keyBags, e.key, 0, iter, pbe, password, lib, nullptr);
        if (!add_key_id(key, id, idLength)) return E_PKCS12;
        for (X509 *ca : e.path)
            if (!is_added(ca) && !add_cert(ca)) return E_PKCS12;
    }
    // The keys are shrouded each on its own: their safe needs no password.
    if (!PKCS12_add_safe_ex(&safeList, certBags, pbe, iter, password, lib, nullptr) ||
        !PKCS12_add_safe_ex(&safeList, keyBags, -1, 0, nullptr, lib, nullptr))
        return E_PKCS12;
    Pkcs12Ptr p12(PKCS12_add_safes_ex(safeList, 0, lib, nullptr));
    // -1 takes the password up to its terminator, and a null salt makes OpenSSL draw
    // kMacSaltLength random bytes. The MAC covers the finished safes, so it comes after them.
    if (!p12 || !PKCS12_set_mac(p12.get(), password, -1, nullptr, kMacSaltLength, iter, sha1.get()))
        return E_PKCS12;
    int n = i2d_PKCS12(p12.get(), nullptr);
    if (n <= 0) return E_PKCS12;
    // The first encoding only measured. The buffer comes from malloc because the caller releases
    // it with free, not OPENSSL_free.
    auto *out = static_cast<unsigned char *>(malloc(static_cast<size_t>(n)));
    if (!out) return E_ALLOC;
    unsigned char *p = out;
    if (i2d_PKCS12(p12.get(), &p) != n) {
        free(out);
        return E_PKCS12;
    }
    *pfx = {out, static_cast<unsigned int>(n)};
    return 0;
}

}  // namespace

int C_GetCertFields(CERT_OBJ cert, CERT_FIELDS *fields) {
    if (!cert || !cert->x509 || !fields) return E_INVALID_PARAMETER;
    const unsigned char *subject = nullptr, *issuer = nullptr;
    size_t subjectLength = 0, issuerLength = 0;
    // Filled locally, so a failure leaves the caller's fields untouched.
    CERT_FIELDS f{};
    if (!X509_NAME_get0_der(X509_get_subject_name(cert->x509), &subject, &subjectLength) ||
        !X509_NAME_get0_der(X509_get_issuer_name(cert->x509), &issuer, &issuerLength) ||
        subjectLength > UINT_MAX || issuerLength > UINT_MAX ||
        !crypto::seconds_since_1970(X509_get0_notBefore(cert->x509), &f.notBefore) ||
        !crypto::seconds_since_1970(X509_get0_notAfter(cert->x509), &f.notAfter))
        return E_INVALID_BER;
    // OpenSSL keeps the encodings with the certificate; the kit hands them
    // out as its own.
    f.subjectName = {const_cast<unsigned char *>(subject),
                     static_cast<unsigned int>(subjectLength)};
    f.issuerName = {const_cast<unsigned char *>(issuer), static_cast<unsigned int>(issuerLength)};
    *fields = f;
    return 0;
}

int C_AddCertToList(LIST_OBJ list, CERT_OBJ cert, unsigned int *index) {
    if (!list || !cert || !cert->x509) return E_INVALID_PARAMETER;
    ITEM der{cert->der, cert->len};
    return C_AddItemToList(list, &der, index);
}

// The pointer goes into the list's vector, so adding another item may invalidate it.
int C_GetListObjectEntry(LIST_OBJ list, unsigned int index, ITEM **item) {
    if (!list || !item || index >= list->items.size()) return E_INVALID_PARAMETER;
    *item = &list->items[index];
    return 0;
}

int C_ExportPKCS12(CERTC_CTX ctx, int version, const ITEM *subject, const CERT_PATH_CTX *path,
                   int encryption, int digest, unsigned int iterations, int format,
                   const ITEM *password, ITEM *pfx) {
    if (!ctx || !subject || !subject->data || !path || !path->database || !path->trustedCerts ||
        !password || !pfx || iterations < 1 || iterations > static_cast<unsigned int>(INT_MAX))
        return E_INVALID_PARAMETER;
    *pfx = {nullptr, 0};
    // pfx is already empty here, so each failure from this point on leaves it empty.
    if (version != PKCS12_VERSION || encryption != PKCS12_PBE_SHA1_3DES ||
        digest != PKCS12_MAC_HMAC_SHA1 || format != PKCS12_FORMAT_SHROUDED_KEYS ||
        path->pathOptions != PATH_BUILD || path->revocation != REVOCATION_NONE || path->policies)
        return E_NOT_SUPPORTED;
    // Only the registration is checked; build_path does the path work itself.
    if (!find_service(ctx, SPT_CERT_PATH, "Cert Path Processing Provider", nullptr, nullptr))
        return E_NOT_FOUND;
    Password text(*password);
    if (!text.get()) return E_INVALID_PARAMETER;

    const unsigned char *p = subject->data;
    NamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(subject->len)));
    if (!name || p != subject->data + subject->len) return E_INVALID_BER;

    Certs trusted(sk_X509_new_null());
    if (!trusted) return E_ALLOC;
    for (const ITEM &der : path->trustedCerts->items) {
        X509Ptr ca = parse_cert(der);
        if (!ca) return E_INVALID_BER;
        // The push takes no reference of its own. ca gives its reference up only once the push has
        // succeeded; until then it still frees the certificate.
        if (!sk_X509_push(trusted.get(), ca.get())) return E_ALLOC;
        ca.release();
    }

    // Each certificate's path lives in its own verification context.
    std::vector<StoreCtxPtr> contexts;
    std::vector<Exported> chosen;
    for (const auto &e : path->database->db->entries) {
        // X509_NAME_cmp compares canonical forms, so a difference in letter case alone does not
        // exclude a certificate. Entries without a key are passed over.
        if (!e.key || X509_NAME_cmp(X509_get_subject_name(e.cert), name.get()) != 0) continue;
        Exported x{e.cert, e.key, {}};
        StoreCtxPtr verify;
        // One matching certificate without a path fails the whole export; it is not left out
        // silently.
        if (int status = build_path(e.cert, trusted.get(), path->validationTime, verify, x.path))
            return status;
        // x.path points into the chain this context holds. Moving the owner leaves the context
        // where it is, so the pointers stay good.
        contexts.push_back(std::move(verify));
        chosen.push_back(std::move(x));
    }
    if (chosen.empty()) return E_NOT_FOUND;

    // Salts come from the session's random object, like every random byte
    // of a kit operation.
    B_ALGORITHM_OBJ random = nullptr;
    if (int status = C_GetRandomObject(ctx, &random)) return status;
    RandomScope scope(random);
    // encryption was checked to be 3 above, which keeps the index inside the table and picks its
    // triple-DES entry.
    int status = make_pkcs12(chosen, kPbeNids[encryption], iterations, text.get(), pfx);
    // A random failure overrides even a finished structure, whose salts would depend on it. If
    // make_pkcs12 failed, data is null and free does nothing.
    if (scope.status() != 0) {
        free(pfx->data);
        *pfx = {nullptr, 0};
        return scope.status();
    }
    return status;
}

}  // namespace cryptoc
