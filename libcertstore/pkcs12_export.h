/* The handset's certificate sets as PKCS #12 files, each holding the
 * certificate, its private key and its CA certificate under the device's
 * certificate-file password (GetCertProtectPassword), so that other
 * handset processes can take all three from one file:
 *
 *   set   certificate                     private key (encrypted PKCS #8)
 *         CA certificate                  PKCS #12 file
 *   user  the one ImportSignedCertificate installs
 *                                         /flash0/sec/usr/keys/phoneKey.pvtPKCS8
 *         the CA given with it            /flash0/sec/usr/keys/phoneKey.pfx
 *   MIC   /flash0/sec/mic/certs/phone.cer /flash1/zantCert/keys/phoneKey.pvtPKCS8
 *         /flash0/sec/mic/certs/mic_ca.cer
 *                                         /flash0/sec/mic/keys/phoneKey.pfx
 *   LSC   /flash0/sec/lsc0/phone.crt      /flash0/sec/lsc0/phoneKey.pvtPKCS8
 *         /flash0/sec/lsc0/root.cer       /flash0/sec/lsc0/keys/phoneKey.pfx
 *
 * The files are PFX version 3: the certificates encrypted and each key
 * shrouded with pbeWithSHAAnd3-KeyTripleDES-CBC (8-byte salts), an HMAC
 * SHA-1 integrity MAC with a 20-byte salt, PKCS12_ITERATIONS iterations for
 * each. A file is replaced whole: a failed export leaves the old one. */
#ifndef LIBCERTSTORE_PKCS12_EXPORT_H
#define LIBCERTSTORE_PKCS12_EXPORT_H

#include "libcertstore/kit_types.h"

/* Iterations of the key derivations and the MAC. Readers take the count
 * from the file. */
#define PKCS12_ITERATIONS 2048
/* The longest password and PKCS #12 path the export takes. */
#define PKCS12_TEXT_MAX 63

/* Status numbers besides the kit's. */
enum {
    PKCS12_E_PASSWORD = 0x700, /* the password cannot be converted (too long, no memory) */
    PKCS12_E_ARGUMENT = 0x707  /* a NULL argument, or a PKCS #12 path that is too long */
};

CERTSTORE_BEGIN_DECLS

/* Writes pfxPath: the DER certificate at certPath with the encrypted PKCS
 * #8 private key at keyPath (which must be the certificate's) and the CA
 * certificate at caPath, under password, in the session ctx. The path from
 * the certificate to the CA is checked at the start of the certificate's
 * validity. 0; PKCS12_E_*; 1 when the file cannot be written; else the
 * kit's status of the failing step. Logged. */
CERTSTORE_API int ExportKeyAndCertsToPKCS12(CERTC_CTX ctx, const char *password,
                                            const char *certPath, const char *keyPath,
                                            const char *caPath,
                                            const char *pfxPath) CERTSTORE_NOEXCEPT;
/* The MIC set's PKCS #12 file, unless it exists: 0 when it exists or was
 * written; -1 no crypto session; else the export's result. */
CERTSTORE_API int Convert_MIC_To_PKCS12(void) CERTSTORE_NOEXCEPT;
/* The LSC set's PKCS #12 file: kept when it exists and force is 0, else
 * written again; 0 also when there is no LSC certificate. Results as
 * Convert_MIC_To_PKCS12. */
CERTSTORE_API int Convert_LSC_To_PKCS12(int force) CERTSTORE_NOEXCEPT;
/* The BMPString form of a password in a new item (T_malloc; clear and
 * T_free it): each character as the two bytes 0x00 and the character, then
 * two zero bytes. 0; 0x700 no memory (out->len 0); 0x707 a NULL argument. */
CERTSTORE_API int RSA_FormatPkcs12Password(const char *password, ITEM *out) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#endif
