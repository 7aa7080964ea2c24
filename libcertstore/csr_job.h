// The steps of the certificate request job behind generateCSR, under the
// names the library has always used; C linkage, but not exported.
#pragma once

#include "libcertstore/csr.h"
#include "libcertstore/session.h"
#include "platform/crypto/certc_request.h"

extern "C" {

// The process's job status: CSR_GEN_NONE at load, CSR_GEN_RUNNING while a
// job runs, CSR_GEN_DONE once one ended. Written by the thread that runs
// the job and read by any: always through std::atomic_ref.
extern int g_csrGenStatus;

// One attribute of the subject as the job prepares it.
typedef struct CsrNameEntry {
    int used;                  // 1 put into the subject, 0 left out
    const unsigned char *oid;  // the type's OID content bytes (the kit's constant)
    unsigned int oidLen;       // 3, or 9 for emailAddress
    int valueTag;              // PrintableString or IA5String
    char value[32];            // the field's text; empty when left out
} CsrNameEntry;

// The subject in subject order (C, ST, L, O, OU, emailAddress, CN), and the
// key size as the caller gave it.
typedef struct CsrNameSet {
    CsrNameEntry entries[7];
    int keyBits;
} CsrNameSet;

// Prepares the seven entries and copies the key size (checked later, by
// csr_genKey); logs each entry. 0.
int initNameObj(CsrNameSet *out, CsrRequestData req) noexcept;
// Adds the used entries to the name object in order, each an RDN of its
// own, and checks that the name encodes: 0 or the kit's status.
int createNameObject(cryptoc::NAME_OBJ name, const CsrNameSet *set) noexcept;
// Fills the request object (the subject; a new key pair, whose key files
// are written; the extension request) and signs it, then writes the request
// file: 0; -1 when the key pair or its files failed; the failing step's
// status; 1 when the request file could not be written.
int CreatePkcs10Object(cryptoc::PKCS10_OBJ request, CsrAppContext *app,
                       const CsrNameSet *set) noexcept;
// Signs the request with sha1WithRSAEncryption by pvt: the kit's status,
// logged when it is not 0.
int RSA_SignPkcs10Obj(cryptoc::PKCS10_OBJ request, cryptoc::B_KEY_OBJ pvt) noexcept;
// Reads the extension file into an extensions object of the session *ctx
// and puts it into attrs as the extension request: 0 or the failing step's
// status (the reader's 0x746 for a missing file, 0x70b for bad DER).
int GetAttributesObject(cryptoc::ATTRIBUTES_OBJ attrs, CERTC_CTX *ctx) noexcept;

}  // extern "C"
