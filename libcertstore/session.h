/* Crypto sessions, the handset's RSA key pair and its key files, and the
 * loading of keys and certificates from files into kit objects.
 *
 * Every operation of the library that needs the crypto kit opens a session
 * with csr_app_init and closes it with cleanup_csr_app. A session registers
 * three services: the default crypto provider (random_provider.h), which
 * seeds the session's random object from the handset's sources; the kit's
 * memory database, for PKCS #12 export; and the kit's path processing.
 *
 * Key files are encrypted files (encrypted_file.h) under the device key of
 * their own path: the same path text must be used to write and to read one.
 * Certificate files are plain DER. */
#ifndef LIBCERTSTORE_SESSION_H
#define LIBCERTSTORE_SESSION_H

#include "libcertstore/kit_types.h"

/* The key type argument of the key functions. */
enum { CSR_KEY_PUBLIC = 1, CSR_KEY_PRIVATE = 2 };

/* The sizes csr_genKey makes; the public exponent is always 65537. */
enum { CSR_KEY_BITS_512 = 512, CSR_KEY_BITS_1024 = 1024, CSR_KEY_BITS_2048 = 2048 };

/* The longest base path csr_genKey takes: its key file paths (base, ".",
 * "pvtPKCS8" and the NUL) fit 256 bytes. */
#define CSR_KEY_BASE_PATH_MAX 246

/* Status numbers the functions here return besides the kit's own. */
enum {
    CSR_E_ALLOC = 0x700,    /* no memory */
    CSR_E_ARGUMENT = 0x707, /* a NULL argument or an unknown key type */
    CSR_E_KEY_FORM = 0x708, /* the file holds a key in none of the forms tried */
    CSR_E_FILE = 0x746      /* a file cannot be read */
};

/* A session, owned by the caller (normally a local of the operation). */
typedef struct CsrAppContext {
    CERTC_CTX context;            /* every kit call of the session uses it */
    SERVICE_HANDLER providers[3]; /* filled by csr_app_init */
    POINTER providerParams[3];    /* all NULL: the provider seeds itself */
} CsrAppContext;

CERTSTORE_STATIC_ASSERT(offsetof(CsrAppContext, providers) == sizeof(void *),
                        "CsrAppContext.providers");
CERTSTORE_STATIC_ASSERT(offsetof(CsrAppContext, providerParams) ==
                            sizeof(void *) + 3 * sizeof(SERVICE_HANDLER),
                        "CsrAppContext.providerParams");
CERTSTORE_STATIC_ASSERT(sizeof(CsrAppContext) ==
                            sizeof(void *) + 3 * sizeof(SERVICE_HANDLER) + 3 * sizeof(void *),
                        "CsrAppContext size");

CERTSTORE_BEGIN_DECLS

/* Fills the registrations (kind 2 "BSAFE Crypto-C", the default provider;
 * kind 4 "PKCS #12 export database"; kind 6 "Cert Path Processing Provider")
 * and opens the session: 0, or the kit's status with app->context NULL. */
CERTSTORE_API int csr_app_init(CsrAppContext *app) CERTSTORE_NOEXCEPT;
/* Closes the session whose context ctx points at (&app->context, which is
 * app itself) when ctx is not NULL; 0. */
CERTSTORE_API int cleanup_csr_app(CERTC_CTX *ctx) CERTSTORE_NOEXCEPT;

/* Generates an RSA key pair of bits (512, 1024 or 2048) with the session's
 * random object into two new key objects (*pub, *pvt; the caller destroys
 * them, also when writing a file failed) and writes the three key files:
 * basePath.pub (SubjectPublicKeyInfo), basePath.pvtPKCS8 (PKCS #8
 * PrivateKeyInfo) and basePath.pvtPKCS1 (PKCS #1 RSAPrivateKey). 0; 1 for
 * an unsupported size or a NULL or too long base path (nothing written); the
 * failing step's status otherwise. One attempt, without a time limit. */
CERTSTORE_API int csr_genKey(CsrAppContext *app, int bits, const char *basePath, B_KEY_OBJ *pub,
                             B_KEY_OBJ *pvt) CERTSTORE_NOEXCEPT;

/* Loads an encrypted key file into a new key object in *key (destroying one
 * already there): a public key (keyType 1) as an RSA SubjectPublicKeyInfo,
 * then a DSA one in either of its forms; a private key (2) as an RSA PKCS #8
 * PrivateKeyInfo, then a DSA one in either form. 0; 0x707 a NULL argument or
 * an unknown type; 0x708 no form fits; the reader's or the kit's status. */
CERTSTORE_API int csr_loadKey(int keyType, B_KEY_OBJ *key, const char *path) CERTSTORE_NOEXCEPT;
/* Loads a DER certificate file into a new certificate object of the session
 * ctx in *cert (destroying one already there). 0; 0x707 a NULL argument;
 * the reader's or the kit's status (a file that is not one DER certificate,
 * such as a PEM one, is refused). */
CERTSTORE_API int csr_loadCert(CERT_OBJ *cert, const char *path, CERTC_CTX ctx) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#endif
