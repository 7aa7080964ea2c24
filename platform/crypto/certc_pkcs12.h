// The certificate kit's PKCS #12 export, as the certificate store calls it:
// the session's memory database bound by its registered name, certificates
// and their private keys put into it, the fields of a certificate, lists of
// certificates, certification-path settings, and the export of every
// certificate of one subject in the database, each with its private key
// and its certification path, as one PKCS #12 file. OpenSSL 3 does the work
// (certc_database.cpp, certc_pkcs12.cpp).
//
// Conventions are the kit's, as in certc.h.
#pragma once

#include <cstdint>

#include "platform/crypto/certc.h"
#include "platform/crypto/cryptoc.h"

namespace cryptoc {

// Status numbers of the export besides certc.h's.
enum : int {
    E_KEY_MISMATCH = 0x760,  // the private key is not the certificate's
    E_NO_PATH = 0x761,       // no certification path to a trusted certificate
    E_PKCS12 = 0x762,        // the PKCS #12 structure could not be made
};

// --- the memory database (S_InitializeMemoryDB) ---

// A service of a session, bound by its user.
struct BoundService;
using SERVICE = BoundService *;

// Binds the session's service of that kind registered under name. Only the
// kit's memory database can be bound. E_NOT_FOUND when the session has no
// such service.
int C_BindService(CERTC_CTX ctx, int type, const char *name, SERVICE *service);
// Releases a binding, and with it everything inserted through it: what one
// user put into the session's database never shows up in another's export.
void C_UnbindService(SERVICE *service);

// Puts a copy of the certificate into the database (once: the same
// certificate again changes nothing).
int C_InsertCert(SERVICE db, CERT_OBJ cert);
// Puts the private key of a certificate already in the database beside it:
// E_NOT_FOUND when the certificate is not there, E_KEY_MISMATCH when the
// key is not a private key or not the certificate's.
int C_InsertPrivateKey(SERVICE db, CERT_OBJ cert, B_KEY_OBJ key);
// Puts the revocation lists (DER CRLs) of the list into the database. The
// handset keeps no revocation lists, and the layer checks no revocation:
// only an empty list is taken (E_NOT_SUPPORTED otherwise).
int C_InsertCRLs(SERVICE db, LIST_OBJ crls);

// --- certificates and lists of them ---

// A certificate's names (DER) and validity, in seconds since 1970 (UTC),
// cut to the 32-bit range. The items belong to the certificate object.
struct CERT_FIELDS {
    ITEM subjectName;
    ITEM issuerName;
    uint32_t notBefore;
    uint32_t notAfter;
};
int C_GetCertFields(CERT_OBJ cert, CERT_FIELDS *fields);

// Appends a copy of the certificate's DER to the list.
int C_AddCertToList(LIST_OBJ list, CERT_OBJ cert, unsigned int *index);
// The item at index; it belongs to the list.
int C_GetListObjectEntry(LIST_OBJ list, unsigned int index, ITEM **item);

// --- certification paths ---

enum : unsigned int {
    PATH_BUILD = 1,  // pathOptions: build each path up to a certificate of trustedCerts
};
enum : unsigned int {
    REVOCATION_CHECK = 0,  // revocation: check against the database's lists (not offered)
    REVOCATION_NONE = 6,   // revocation: the database has no lists; nothing is checked
};

// How the export builds the path of each certificate: from the certificate
// up to one in trustedCerts (which may itself be an intermediate CA), every
// link's signature and validity checked at validationTime.
struct CERT_PATH_CTX {
    unsigned int pathOptions;  // PATH_BUILD
    unsigned int revocation;   // REVOCATION_NONE
    LIST_OBJ trustedCerts;     // DER certificates
    POINTER policies;          // NULL: any policy
    uint32_t validationTime;   // seconds since 1970
    SERVICE database;
};

// --- PKCS #12 export ---

enum : int {
    PKCS12_VERSION = 3,
    // Encryption of the certificates and keys, by the number of its PKCS #12
    // identifier 1.2.840.113549.1.12.1.N: 3 is pbeWithSHAAnd3-KeyTripleDES-CBC,
    // the only one offered (1, 2, 5 and 6 are RC4 and RC2, 4 two-key DES).
    PKCS12_PBE_SHA1_3DES = 3,
    PKCS12_MAC_HMAC_SHA1 = 0x65,  // the integrity MAC, with a 20-byte salt
    // The layout: the certificates in one password-encrypted safe, each key
    // in a shrouded key bag of a plain safe, a key and its certificate
    // linked by a local key id (the SHA-1 of the certificate).
    PKCS12_FORMAT_SHROUDED_KEYS = 4,
};

// Every certificate in path->database whose subject is subject (DER) and
// which has its private key there, each with the key and the CA
// certificates of its path, as one PKCS #12 structure (DER) in a new
// malloc'd buffer in *pfx (free it with free). password is the BMPString
// form: two bytes per character, big-endian, then two zero bytes. Salts are
// drawn from the session's random object. E_NOT_SUPPORTED for a version,
// encryption, MAC, layout or revocation setting not offered; E_NOT_FOUND
// when no certificate of that subject has its key; E_NO_PATH when one has no
// path.
int C_ExportPKCS12(CERTC_CTX ctx, int version, const ITEM *subject, const CERT_PATH_CTX *path,
                   int encryption, int digest, unsigned int iterations, int format,
                   const ITEM *password, ITEM *pfx);

}  // namespace cryptoc
