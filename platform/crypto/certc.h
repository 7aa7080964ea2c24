// The certificate kit's session side, as our code calls it: a kit context
// opened over registered services (a crypto provider, a database, path
// processing), the session's random object, certificate objects, list
// objects and DER encoding. OpenSSL 3 does the work (certc_*.cpp).
//
// Conventions are the kit's, as in cryptoc.h; the session side's own status
// numbers are below (the algorithm objects keep theirs).
#pragma once

#include "platform/crypto/cryptoc.h"

namespace cryptoc {

// Status numbers of the session side (0 is success).
enum : int {
    E_ALLOC = 0x700,              // out of memory
    E_INVALID_PARAMETER = 0x707,  // a NULL or out-of-range argument, an unknown type
    E_NOT_SUPPORTED = 0x708,      // a form or kind the kit does not take
    E_INVALID_BER = 0x70b,        // an encoding that is not what it must be
    E_NOT_FOUND = 0x70d,          // no service of that kind is registered
    E_OUTPUT_LEN = 0x712,         // not enough room for the output
    E_FILE = 0x746,               // a file cannot be read (the library's readers)
};

struct CertcContext;
using CERTC_CTX = CertcContext *;
using POINTER = void *;
using SERVICE_HANDLE = void *;

// Kinds of service.
enum : int {
    SPT_CRYPTO = 2,     // the crypto provider: chooser and random object
    SPT_DATABASE = 4,   // a certificate and key database
    SPT_CERT_PATH = 6,  // certification path processing
};

// What a service's initialisation routine fills in: Finalize for every
// kind, the other three too for a crypto provider. The kit calls Finalize
// once when the session closes.
struct SERVICE_FUNCS {
    int (*Finalize)(CERTC_CTX ctx, SERVICE_HANDLE handle);
    int (*GetChooser)(CERTC_CTX ctx, SERVICE_HANDLE handle, B_ALGORITHM_CHOOSER *chooser);
    int (*GetRandomObject)(CERTC_CTX ctx, SERVICE_HANDLE handle, B_ALGORITHM_OBJ *random);
    int (*UpdateRandom)(CERTC_CTX ctx, SERVICE_HANDLE handle);
};

// Sets up one service: fills funcs and *handle, or returns its status.
using SERVICE_INIT = int (*)(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs,
                             SERVICE_HANDLE *handle);

// One registration: the service's kind, name and initialisation routine.
struct SERVICE_HANDLER {
    int type;
    const char *name;
    SERVICE_INIT initialize;
};

// --- sessions ---

// Opens a session over count services, each initialised with its params
// entry (params may be NULL: all NULL), in order: 0 and *ctx; otherwise the
// failing service's status, the services before it finalized, *ctx NULL.
int C_InitializeCertC(const SERVICE_HANDLER *handlers, POINTER *params, unsigned int count,
                      CERTC_CTX *ctx);
// Finalizes every service, last first, and closes the session; *ctx NULL.
int C_FinalizeCertC(CERTC_CTX *ctx);

// The session's random object, from its first crypto provider: the first
// call asks the provider for it and keeps it; every later call first has the
// provider update it (re-seed), whose result does not count. The object
// belongs to the provider. E_NOT_FOUND without a crypto provider.
int C_GetRandomObject(CERTC_CTX ctx, B_ALGORITHM_OBJ *random);
// The chooser of the session's first crypto provider.
int C_GetChooser(CERTC_CTX ctx, B_ALGORITHM_CHOOSER *chooser);

// The kit's own services. The memory database keeps certificates and keys
// for a session, path processing builds certification paths; sessions
// register them, and the operations on them are in certc_pkcs12.h.
int S_InitializeMemoryDB(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs,
                         SERVICE_HANDLE *handle);
int S_InitializePKIXPath(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs,
                         SERVICE_HANDLE *handle);

// --- certificates ---

struct CertObject;
using CERT_OBJ = CertObject *;

int C_CreateCertObject(CERT_OBJ *cert, CERTC_CTX ctx);
// Sets the certificate from its DER (the whole of ber, nothing after it):
// E_INVALID_BER for anything that is not one X.509 certificate. Set once.
int C_SetCertBER(CERT_OBJ cert, const unsigned char *ber, unsigned int len);
// The certificate's DER; *der belongs to the certificate object.
int C_GetCertDER(CERT_OBJ cert, unsigned char **der, unsigned int *len);
void C_DestroyCertObject(CERT_OBJ *cert);

// --- lists and DER ---

// An ordered list of items; the list keeps copies, cleared when it goes.
struct ListObject;
using LIST_OBJ = ListObject *;

int C_CreateListObject(LIST_OBJ *list);
// Appends a copy of item; *index (when not NULL) is its position.
int C_AddItemToList(LIST_OBJ list, const ITEM *item, unsigned int *index);
int C_GetListObjectCount(LIST_OBJ list, unsigned int *count);
void C_DestroyListObject(LIST_OBJ *list);

// Tag numbers and classes of the DER encoders.
enum : int { VT_INTEGER = 2, VT_SEQUENCE = 0x10 };
enum : unsigned char { VTC_UNIVERSAL = 0x00, VTC_CONTEXT = 0x80 };

// One primitive element: tag, length, then the valueLen bytes as given, into
// out (room for maxLen): E_OUTPUT_LEN when it does not fit, out untouched.
int C_DEREncodeTagAndValue(CERTC_CTX ctx, int tag, unsigned char tagClass,
                           const unsigned char *value, unsigned int valueLen, unsigned int maxLen,
                           unsigned char *out, unsigned int *outLen);
// One constructed element whose content is the list's items (each already an
// encoding) in order: a new buffer in *der (free it with free; it may hold
// secrets: clear it first) and its length.
int C_DEREncodeList(CERTC_CTX ctx, int tag, unsigned char tagClass, LIST_OBJ list,
                    unsigned char **der, unsigned int *derLen);

}  // namespace cryptoc
