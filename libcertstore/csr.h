/* The certificate request job: the handset's user key pair and a PKCS #10
 * request for it, from the subject data a handset process supplies.
 *
 * The job writes the three key files of /flash0/sec/usr/keys/phoneKey
 * (session.h) and the request as PEM, /flash0/sec/usr/misc/phone.csr, which
 * the caller reads back with getUserCSRData to have it signed by a
 * certificate authority. The request carries the extension request that
 * manufacturing left in /flash1/zantCert/misc/phone_extn.ber, and is signed
 * with sha1WithRSAEncryption by the new key. While a job runs, the
 * handset's power management knows that a certificate is being generated
 * (setCertGenerationStatus). A job runs in the caller's thread; key
 * generation can take long. */
#ifndef LIBCERTSTORE_CSR_H
#define LIBCERTSTORE_CSR_H

#include <stddef.h>

#include "libcertstore/api.h"

/* The subject and key size of a request, passed by value. Each text is
 * NUL-terminated within its 32 bytes; a text that is exactly one blank
 * (" ") leaves its attribute out of the subject. The subject is made in the
 * order C, ST, L, O, OU, emailAddress, CN, one attribute per RDN, each a
 * PrintableString but emailAddress, an IA5String. */
typedef struct CsrRequestData {
    char CN[32];           /* common name */
    char O[32];            /* organisation */
    char OU[32];           /* organisational unit */
    char L[32];            /* locality */
    char ST[32];           /* state or province */
    char C[32];            /* country */
    char emailAddress[32]; /* e-mail address */
    int keyBits;           /* 512, 1024 or 2048 */
} CsrRequestData;

CERTSTORE_STATIC_ASSERT(sizeof(CsrRequestData) == 228, "CsrRequestData size");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, CN) == 0, "CsrRequestData.CN");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, O) == 32, "CsrRequestData.O");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, OU) == 64, "CsrRequestData.OU");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, L) == 96, "CsrRequestData.L");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, ST) == 128, "CsrRequestData.ST");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, C) == 160, "CsrRequestData.C");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, emailAddress) == 192,
                        "CsrRequestData.emailAddress");
CERTSTORE_STATIC_ASSERT(offsetof(CsrRequestData, keyBits) == 224, "CsrRequestData.keyBits");

/* What getCSRGenStatus says of the process's jobs. */
enum { CSR_GEN_NONE = 0, CSR_GEN_RUNNING = 1, CSR_GEN_DONE = 2 };

/* Results of the job besides 0, -1 and the kit's numbers. */
enum {
    CSR_E_EMPTY_VALUE = 0x707,   /* a subject text is empty (or not terminated) */
    CSR_E_VALUE_TAG = 0x711,     /* a character its string type cannot carry */
    CSR_E_NO_PRIVATE_KEY = 0x71e /* genPKCS10CSR's result for a written request */
};

CERTSTORE_BEGIN_DECLS

/* The job, with the certificate-generation status set around it: 0 when the
 * request file and the key files were written; -1 when no crypto session
 * could be opened or the key pair or its files failed (an unsupported
 * keyBits among them); 1 when a file could not be written, or an earlier
 * request not removed; else the failing step's status (0x707 an empty
 * subject text, 0x711 a character outside its string type, 0x746 no
 * extension file). Before it touches the key files the job removes the
 * earlier request, so no request is left that does not match them. */
CERTSTORE_API int generateCSR(CsrRequestData req) CERTSTORE_NOEXCEPT;
/* The job alone: as generateCSR, but 0x71e where generateCSR gives 0. */
CERTSTORE_API int genPKCS10CSR(CsrRequestData req) CERTSTORE_NOEXCEPT;
/* CSR_GEN_NONE before the process's first job, CSR_GEN_RUNNING while one
 * runs, CSR_GEN_DONE after it, whatever its result. Any thread may ask. */
CERTSTORE_API int getCSRGenStatus(void) CERTSTORE_NOEXCEPT;
/* The request file, whole, NUL-terminated in a new malloc'd buffer the
 * caller frees: 0; 0x707 text is NULL; 0x746 there is no request; 0x700 no
 * memory. */
CERTSTORE_API int getUserCSRData(char **text) CERTSTORE_NOEXCEPT;
/* 0 while a request awaits its certificate (the request file exists), else
 * 1. */
CERTSTORE_API int IsCertificateInstallationComplete(void) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#endif
