/* The default crypto provider that every crypto session registers first: it
 * hands the kit its algorithm chooser and its random object (the kit's SHA-1
 * generator), and seeds that object from the handset's own sources: the
 * hardware random device "/dev/omap_rng", the clocks, the environment values
 * mymacaddr and serialnum, and the kernel's random pool.
 *
 * The kit calls these through the session's registration (session.h) and
 * through the function table the provider fills in; they are exported for
 * it. Argument errors are logged under the source name "rsacsp" and return
 * 0x707 (no memory: 0x700). */
#ifndef LIBCERTSTORE_RANDOM_PROVIDER_H
#define LIBCERTSTORE_RANDOM_PROVIDER_H

#include "libcertstore/kit_types.h"

/* How a provider's random object was seeded. */
enum {
    CSP_MODE_SEED_ITEM = 0, /* from the seed item its session's creator gave */
    CSP_MODE_HANDSET = 2    /* from the handset's sources (the library's own sessions) */
};

/* A provider handle, one per crypto session, in this field order. */
typedef struct DefaultCspHandle {
    int mode;
    B_ALGORITHM_OBJ randomObject;
    B_ALGORITHM_CHOOSER chooser;
    POINTER chooserState;
    /* PKCS #11 variant only: the chooser that the hardware chooser replaced */
    B_ALGORITHM_CHOOSER savedChooser;
} DefaultCspHandle;

CERTSTORE_STATIC_ASSERT(offsetof(DefaultCspHandle, randomObject) == sizeof(void *),
                        "DefaultCspHandle.randomObject");
CERTSTORE_STATIC_ASSERT(offsetof(DefaultCspHandle, savedChooser) == 4 * sizeof(void *),
                        "DefaultCspHandle.savedChooser");
CERTSTORE_STATIC_ASSERT(sizeof(DefaultCspHandle) == 5 * sizeof(void *), "DefaultCspHandle size");

/* The PKCS #11 variant's parameters. */
typedef struct CspPkcs11Params {
    ITEM *seed;                /* NULL: seed from the handset's sources */
    POINTER pSessionInfo;      /* the token session the hardware chooser works over */
    unsigned int sessionCount; /* must be 1 */
} CspPkcs11Params;

CERTSTORE_BEGIN_DECLS

/* The provider's initialisation routine (a SERVICE_HANDLER's). params is the
 * seed item (ITEM *) or NULL. Fills funcs (Finalize, GetChooser,
 * GetRandomObject, UpdateRandom) and *handle with a new handle whose random
 * object is seeded: from the item's bytes alone (mode 0), or from the
 * handset's sources (mode 2, RSA_InitRandomLinux). 0, or the failing step's
 * status with *handle NULL. */
CERTSTORE_API int S_InitializeDefaultCSP(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs,
                                         SERVICE_HANDLE *handle) CERTSTORE_NOEXCEPT;
/* The same provider over one PKCS #11 token session (params: a
 * CspPkcs11Params), its chooser replaced by the token's. The handset has no
 * such token: after the argument checks this fails with the kit's hardware
 * status. Not used by the library's own sessions. */
CERTSTORE_API int S_InitializeDefaultCSP2(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs,
                                          SERVICE_HANDLE *handle) CERTSTORE_NOEXCEPT;

/* First seeding of a handle's random object, then at once a second pass
 * (RSA_UpdateRandomLinux) when the first went well: 0 or the kit status of
 * mixing the device's and the kernel's bytes. Prints
 * "Hello from RSA_InitRandomLinux" on standard output. */
CERTSTORE_API int RSA_InitRandomLinux(CERTC_CTX ctx, DefaultCspHandle *handle) CERTSTORE_NOEXCEPT;
/* Re-seeding: the same sources but mymacaddr. */
CERTSTORE_API int RSA_UpdateRandomLinux(CERTC_CTX ctx, DefaultCspHandle *handle) CERTSTORE_NOEXCEPT;

/* The function table's entries. A NULL handle: Finalize and Finalize2 do
 * nothing, the others return 0x707. */
CERTSTORE_API int Finalize(CERTC_CTX ctx, SERVICE_HANDLE handle) CERTSTORE_NOEXCEPT;
CERTSTORE_API int Finalize2(CERTC_CTX ctx, SERVICE_HANDLE handle) CERTSTORE_NOEXCEPT;
CERTSTORE_API int GetChooser(CERTC_CTX ctx, SERVICE_HANDLE handle,
                             B_ALGORITHM_CHOOSER *chooser) CERTSTORE_NOEXCEPT;
CERTSTORE_API int GetRandomObject(CERTC_CTX ctx, SERVICE_HANDLE handle,
                                  B_ALGORITHM_OBJ *randomObject) CERTSTORE_NOEXCEPT;
/* Re-seeds a mode-2 handle (RSA_UpdateRandomLinux); nothing in mode 0. */
CERTSTORE_API int UpdateRandom(CERTC_CTX ctx, SERVICE_HANDLE handle) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#endif
