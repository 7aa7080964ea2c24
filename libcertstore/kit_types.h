/* The crypto kit's types as the library's C interface shows them. C++ code
 * of this tree gets the kit layer's own (platform/crypto); C code, and any
 * handset program built against the installed headers, where the kit layer
 * is not, gets handles of the same size and records of the same layout,
 * which the assertions below hold to in both languages, so that either can
 * call these functions. */
#ifndef LIBCERTSTORE_KIT_TYPES_H
#define LIBCERTSTORE_KIT_TYPES_H

#include <stddef.h>

#include "libcertstore/api.h"

#ifdef __cplusplus
#if __has_include("platform/crypto/certc.h")
#define CERTSTORE_KIT_LAYER_TYPES 1
#endif
#endif

#ifdef CERTSTORE_KIT_LAYER_TYPES
#include "platform/crypto/certc.h"

using A_SURRENDER_CTX = cryptoc::A_SURRENDER_CTX;
using B_ALGORITHM_CHOOSER = cryptoc::B_ALGORITHM_CHOOSER;
using B_ALGORITHM_OBJ = cryptoc::B_ALGORITHM_OBJ;
using B_KEY_OBJ = cryptoc::B_KEY_OBJ;
using CERTC_CTX = cryptoc::CERTC_CTX;
using CERT_OBJ = cryptoc::CERT_OBJ;
using ITEM = cryptoc::ITEM;
using LIST_OBJ = cryptoc::LIST_OBJ;
using POINTER = cryptoc::POINTER;
using SERVICE_FUNCS = cryptoc::SERVICE_FUNCS;
using SERVICE_HANDLE = cryptoc::SERVICE_HANDLE;
using SERVICE_HANDLER = cryptoc::SERVICE_HANDLER;
#else
typedef struct A_SURRENDER_CTX A_SURRENDER_CTX;
typedef const struct B_ALGORITHM_METHOD *const *B_ALGORITHM_CHOOSER;
typedef struct AlgorithmObject *B_ALGORITHM_OBJ;
typedef struct KeyObject *B_KEY_OBJ;
typedef struct CertcContext *CERTC_CTX;
typedef struct CertObject *CERT_OBJ;
typedef struct ListObject *LIST_OBJ;
/* Bytes and their length. */
typedef struct ITEM {
    unsigned char *data;
    unsigned int len;
} ITEM;
typedef void *POINTER;
typedef void *SERVICE_HANDLE;
/* What a service's initialisation routine fills in (kept by the kit). */
typedef struct SERVICE_FUNCS SERVICE_FUNCS;
/* One service registration: its kind, name and initialisation routine. */
typedef struct SERVICE_HANDLER {
    int type;
    const char *name;
    int (*initialize)(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs, SERVICE_HANDLE *handle);
} SERVICE_HANDLER;
#endif

CERTSTORE_STATIC_ASSERT(sizeof(ITEM) == 2 * sizeof(void *), "ITEM size");
CERTSTORE_STATIC_ASSERT(offsetof(ITEM, len) == sizeof(void *), "ITEM.len");
CERTSTORE_STATIC_ASSERT(sizeof(SERVICE_HANDLER) == 3 * sizeof(void *), "SERVICE_HANDLER size");
CERTSTORE_STATIC_ASSERT(offsetof(SERVICE_HANDLER, name) == sizeof(void *), "SERVICE_HANDLER.name");
CERTSTORE_STATIC_ASSERT(offsetof(SERVICE_HANDLER, initialize) == 2 * sizeof(void *),
                        "SERVICE_HANDLER.initialize");

#endif
