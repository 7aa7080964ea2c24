/* The certificate store: a fixed tree of DER certificate files and
 * encrypted key files on the handset's two flash file systems.
 *
 *   /flash0/sec/usr/keys/phoneKey.pub, .pvtPKCS8, .pvtPKCS1
 *                                   the handset's key pair (session.h)
 *   /flash0/sec/usr/keys/phoneKey.pfx
 *                                   PKCS #12 of the user certificate, its
 *                                   key and its CA (pkcs12_export.h)
 *   /flash0/sec/usr/certs/phone.cer, root.cer
 *                                   the signed user certificate and its CA
 *   /flash0/sec/usr/misc/phone.csr, CERT_INSTALL_PENDING
 *                                   a request waiting for its certificate
 *   /flash0/sec/usr/misc/root.cer   an imported CA root
 *   /flash0/sec/mic/certs/          the manufacturing-installed certificate
 *                                   (phone.cer), its root and its CA
 *   /flash0/sec/lsc0/               the locally significant certificate
 *                                   (phone.crt) and its root
 *   /flash0/sec/misc/authsrvroot.cer, authsrvroot<id>.cer
 *                                   up to ten authentication-server CAs
 *   /htdocs/veltoCA.cer, veltoRoot.cer
 *                                   the manufacturing CA and root offered
 *                                   for export
 *
 * Every file the store writes replaces the old one whole (written beside
 * it, flushed and renamed), so a failure leaves the old file as it was.
 * Nothing coordinates concurrent writers. */
#ifndef LIBCERTSTORE_CERT_STORE_H
#define LIBCERTSTORE_CERT_STORE_H

#include <stddef.h>
#include <stdint.h>

#include "libcertstore/kit_types.h"

/* The details of one certificate, filled for the caller. */
typedef struct CertInfoRecord {
    int id;            /* the authentication-server CA id (loadAuthCACertList only) */
    int valid;         /* 1 when the file parsed as an X.509 certificate */
    char subject[255]; /* "/C=US/CN=handset": at most 253 characters, the rest zero */
    char issuer[255];  /* the same form */
    char reserved[2];
    uint32_t notBefore; /* start of validity, seconds since 1970 (UTC) */
    uint32_t notAfter;  /* end of validity; 0xFFFFFFFF for any time after early 2106 */
} CertInfoRecord;

CERTSTORE_STATIC_ASSERT(sizeof(CertInfoRecord) == 528, "CertInfoRecord size");
CERTSTORE_STATIC_ASSERT(offsetof(CertInfoRecord, id) == 0, "CertInfoRecord.id");
CERTSTORE_STATIC_ASSERT(offsetof(CertInfoRecord, valid) == 4, "CertInfoRecord.valid");
CERTSTORE_STATIC_ASSERT(offsetof(CertInfoRecord, subject) == 8, "CertInfoRecord.subject");
CERTSTORE_STATIC_ASSERT(offsetof(CertInfoRecord, issuer) == 263, "CertInfoRecord.issuer");
CERTSTORE_STATIC_ASSERT(offsetof(CertInfoRecord, notBefore) == 520, "CertInfoRecord.notBefore");
CERTSTORE_STATIC_ASSERT(offsetof(CertInfoRecord, notAfter) == 524, "CertInfoRecord.notAfter");

/* The bytes of subject and issuer that the one-line form may take, its NUL
 * included. */
#define CERT_INFO_NAME_LIMIT 254

/* The certificates of getCertData. */
enum {
    CERT_TYPE_MIC = 0,      /* /flash0/sec/mic/certs/phone.cer */
    CERT_TYPE_LSC = 1,      /* /flash0/sec/lsc0/phone.crt */
    CERT_TYPE_USER = 2,     /* /flash0/sec/usr/certs/phone.cer */
    CERT_TYPE_AUTH_CA = 3,  /* /flash0/sec/misc/authsrvroot.cer */
    CERT_TYPE_MIC_ROOT = 4, /* /flash0/sec/mic/certs/root.cer */
    CERT_TYPE_MIC_CA = 5    /* /flash0/sec/mic/certs/mic_ca.cer */
};

/* Results of CheckForCertFileFormat and getCertDataByFileName (-1 of the
 * latter is a NULL record). */
enum { CERT_FILE_MISSING = -1, CERT_FILE_UNREADABLE = -2, CERT_FILE_NOT_DER = -3 };

/* Results of verifyCertWithPvtKey. */
enum {
    CERT_KEY_NO_CERT_FILE = -1, /* the certificate file cannot be read */
    CERT_KEY_NO_KEY_FILE = -2,  /* the key file cannot be read or decrypted */
    CERT_KEY_BAD_CERT = -3,     /* the certificate does not parse */
    CERT_KEY_BAD_KEY = -4,      /* the key is no PKCS #1 RSAPrivateKey */
    CERT_KEY_MISMATCH = -5      /* the key is not the certificate's */
};

/* Results of ImportSignedCertificate besides 0, the kit's status of loading
 * either file, and ExportKeyAndCertsToPKCS12's. */
enum {
    CERT_IMPORT_NO_SESSION = -1,
    /* certPath is not a DER certificate whose signature caPath's public key
     * verifies: nothing is installed */
    CERT_IMPORT_NOT_SIGNED = -2,
    /* certPath's public key is not the handset's own (or the handset's PKCS
     * #1 key file cannot be read): nothing is installed */
    CERT_IMPORT_NOT_OWN_KEY = -3,
    /* the PKCS #12 file was written but a certificate could not be copied
     * into the store: the request stays pending, so the import can be made
     * again */
    CERT_IMPORT_NOT_COPIED = 1
};

/* The authentication-server CA list. */
#define AUTH_CA_CERT_MAX 10
enum {
    AUTH_CA_NOT_DER = -2, /* ImportAuthSrvRootCertificate: missing, unreadable or not DER */
    AUTH_CA_FULL = -100   /* ImportAuthSrvRootCertificate: AUTH_CA_CERT_MAX are kept */
};

CERTSTORE_BEGIN_DECLS

/* --- checking and reading certificates --- */

/* 0 when cert's signature verifies with caCert's public key, else 1. */
CERTSTORE_API int verifyCert(CERT_OBJ cert, CERT_OBJ caCert) CERTSTORE_NOEXCEPT;
/* Whether a DER certificate file and an encrypted PKCS #1 RSAPrivateKey
 * file (the phoneKey.pvtPKCS1 form) belong together: 0, or one of
 * CERT_KEY_*. */
CERTSTORE_API int verifyCertWithPvtKey(const char *certPath,
                                       const char *keyPath) CERTSTORE_NOEXCEPT;
/* 0 when the DER certificate at certPath verifies with the CA at caPath; 1
 * when it is not DER or does not verify; -1 no crypto session; else the
 * kit's status of loading either file. */
CERTSTORE_API int VerifySignedCert(const char *certPath, const char *caPath) CERTSTORE_NOEXCEPT;
/* 0 for a file that is one DER X.509 certificate and nothing else, or
 * CERT_FILE_*. */
CERTSTORE_API int CheckForCertFileFormat(const char *path) CERTSTORE_NOEXCEPT;
/* 1 when the file loads as a DER certificate in a crypto session, else 0. */
CERTSTORE_API int IsBERCert(const char *path) CERTSTORE_NOEXCEPT;
/* The details of one of the store's certificates (CERT_TYPE_*): as
 * getCertDataByFileName; -1 for a NULL record or an unknown type (valid
 * is 0 then). */
CERTSTORE_API int getCertData(int type, CertInfoRecord *info) CERTSTORE_NOEXCEPT;
/* The details of the DER certificate at path: 0; -1 for a NULL record;
 * CERT_FILE_UNREADABLE for a missing or unreadable file (CERT_FILE_MISSING
 * is not used here); CERT_FILE_NOT_DER. id is left as it was. */
CERTSTORE_API int getCertDataByFileName(const char *path, CertInfoRecord *info) CERTSTORE_NOEXCEPT;

/* --- installing and deleting --- */

/* Installs the certificate a CA signed for the handset's request with the
 * CA's certificate: checks that caPath's CA signed certPath and that
 * certPath holds the handset's own public key, writes the user PKCS #12
 * file, copies both certificates into /flash0/sec/usr/certs, and removes
 * the pending request, its marker and an imported CA root. 0, or one of
 * CERT_IMPORT_*, the kit's status of loading either file, or
 * ExportKeyAndCertsToPKCS12's result (then nothing was copied or removed). */
CERTSTORE_API int ImportSignedCertificate(const char *certPath,
                                          const char *caPath) CERTSTORE_NOEXCEPT;
/* Copies a DER CA certificate to /flash0/sec/usr/misc/root.cer: CopyFile's
 * result; -1 no crypto session or not a DER certificate; -2 the format
 * check failed. */
CERTSTORE_API int ImportCARootCertificate(const char *path) CERTSTORE_NOEXCEPT;
/* Removes the user certificate, its CA, its PKCS #12 file, both private key
 * files (the public one stays) and a pending request: 0. */
CERTSTORE_API int DeleteUserCertificate(void) CERTSTORE_NOEXCEPT;
/* Removes /flash0/sec/misc/authsrvroot.cer: 0. */
CERTSTORE_API int DeleteAuthSrvRootCertificate(void) CERTSTORE_NOEXCEPT;
/* Makes dst a byte-for-byte copy of the regular file src (created, or
 * replaced whole, also when write-protected) and prints "ret=%d\n" with
 * the result: 0, or 1 when src cannot be read or dst cannot be written
 * (dst is then as it was). Any characters may stand in the paths. */
CERTSTORE_API int CopyFile(const char *src, const char *dst) CERTSTORE_NOEXCEPT;

/* --- the authentication-server CA list --- */

/* Stores a DER certificate as the next authentication-server CA: id 0 as
 * /flash0/sec/misc/authsrvroot.cer, id N as authsrvrootN.cer, N one more
 * than the highest id kept. CopyFile's result, AUTH_CA_FULL or
 * AUTH_CA_NOT_DER. */
CERTSTORE_API int ImportAuthSrvRootCertificate(const char *path) CERTSTORE_NOEXCEPT;
/* The details of up to AUTH_CA_CERT_MAX authentication-server CAs, in the
 * order the folder lists them, each with its id: 0 and *count records; -1
 * when /flash0/sec/misc cannot be opened (*count 0). */
CERTSTORE_API int loadAuthCACertList(CertInfoRecord list[AUTH_CA_CERT_MAX],
                                     int *count) CERTSTORE_NOEXCEPT;
/* The highest authentication-server CA id, -1 when there is none; *count
 * (when not NULL) the number of files with an id. -1 with *count untouched
 * when the folder cannot be opened. */
CERTSTORE_API long getMaxAuthCACertId(int *count) CERTSTORE_NOEXCEPT;
/* Removes the authentication-server CA of that id, when there is one: 0. */
CERTSTORE_API int DeleteAuthCACertById(long id) CERTSTORE_NOEXCEPT;

/* --- manufacturing exports --- */

/* 0 and "/FS/veltoCA.cer" in out (16 bytes) when /htdocs/veltoCA.cer
 * exists; else -1 and an empty text. */
CERTSTORE_API int ExportManufacturingCACert(char *out) CERTSTORE_NOEXCEPT;
/* 0 and "/FS/veltoRoot.cer" in out (18 bytes) when /htdocs/veltoRoot.cer
 * exists; else -1 and an empty text. */
CERTSTORE_API int ExportManufacturingRootCert(char *out) CERTSTORE_NOEXCEPT;

/* --- loading routines --- */

/* Loads the DER certificate into *cert and then the encrypted PKCS #8
 * private key into *key: 0, or csr_loadCert's or csr_loadKey's status. */
CERTSTORE_API int GetCertAndPvtKey(CERTC_CTX ctx, const char *certPath, const char *keyPath,
                                   CERT_OBJ *cert, B_KEY_OBJ *key) CERTSTORE_NOEXCEPT;
/* Appends the DER certificate at path to a certificate list: 0 or the kit's
 * status. */
CERTSTORE_API int AddCertsToListPrompt(CERTC_CTX ctx, const char *path,
                                       LIST_OBJ list) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#endif
