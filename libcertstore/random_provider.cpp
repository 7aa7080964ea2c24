// The default crypto provider: its handle, its function table, and the
// seeding of its random object.
#include "libcertstore/random_provider.h"

#include <syslog.h>

#include <cstdlib>

#include "libcertstore/seed_sources.h"

namespace {

using namespace cryptoc;

// The kit records argument errors under the provider's source name.
int bad_argument(const char *argument) {
    syslog(LOG_ERR, "rsacsp: bad argument <%s> (error 0x%x)", argument, E_INVALID_PARAMETER);
    return E_INVALID_PARAMETER;
}

// Feeds each run of bytes that mix_seed_sources delivers into the handle's generator, and passes
// the generator's status back to it. The random object must already be initialised.
int mix_into(DefaultCspHandle *handle, certstore::SeedPass pass) {
    return certstore::mix_seed_sources(pass, [&](const unsigned char *bytes, unsigned int n) {
        return B_RandomUpdate(handle->randomObject, bytes, n, nullptr);
    });
}

// Steps 3 to 6 of both initialisations: a handle whose random object is the
// SHA-1 generator over the session chooser, seeded from seed or from the
// handset. On failure the handle is finalized and *out is NULL.
int new_handle(CERTC_CTX ctx, const ITEM *seed, int (*finalize)(CERTC_CTX, SERVICE_HANDLE),
               SERVICE_HANDLE *out) {
    // Zeroed memory matters here: a finalize routine may get a half-built handle, and a null
    // savedChooser tells Finalize2 that no hardware chooser was made.
    auto *handle = static_cast<DefaultCspHandle *>(calloc(1, sizeof(DefaultCspHandle)));
    *out = handle;
    if (!handle) {
        syslog(LOG_ERR, "rsacsp: cannot allocate the handle, %u bytes (error 0x%x)",
               static_cast<unsigned>(sizeof(DefaultCspHandle)), E_ALLOC);
        return E_ALLOC;
    }
    // Each step runs only if the ones before it succeeded, so status keeps the first error. The
    // chooser comes first because B_RandomInit needs it.
    int status = B_CreateSessionChooser(FixedChooser, &handle->chooser, &handle->chooserState);
    if (status == 0) status = B_CreateAlgorithmObject(&handle->randomObject);
    if (status == 0) status = B_SetAlgorithmInfo(handle->randomObject, AI_X962Random_V0, nullptr);
    if (status == 0) status = B_RandomInit(handle->randomObject, handle->chooser, nullptr);
    if (status == 0) {
        if (seed) {
            // The mode outlives the seeding: UpdateRandom reads it to decide whether the handset's
            // sources are mixed in later.
            handle->mode = CSP_MODE_SEED_ITEM;
            status = B_RandomUpdate(handle->randomObject, seed->data, seed->len, nullptr);
        } else {
            handle->mode = CSP_MODE_HANDSET;
            status = RSA_InitRandomLinux(ctx, handle);
        }
    }
    if (status != 0) {
        // The caller's own finalize routine undoes whatever steps were completed, and the pointer
        // stored in *out at the start is withdrawn because the handle is gone.
        finalize(ctx, handle);
        *out = nullptr;
    }
    return status;
}

}  // namespace

int S_InitializeDefaultCSP(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs,
                           SERVICE_HANDLE *handle) noexcept {
    if (!funcs) return bad_argument("funcs");
    if (!handle) return bad_argument("handle");
    *funcs = SERVICE_FUNCS{Finalize, GetChooser, GetRandomObject, UpdateRandom};
    // Here params is itself the seed item; a null params selects seeding from the handset.
    return new_handle(ctx, static_cast<const ITEM *>(params), Finalize, handle);
}

// Builds the same handle as S_InitializeDefaultCSP, then lays a hardware chooser over its software
// one. Here params is a required structure that carries the optional seed and exactly one session.
int S_InitializeDefaultCSP2(CERTC_CTX ctx, POINTER params, SERVICE_FUNCS *funcs,
                            SERVICE_HANDLE *handle) noexcept {
    if (!funcs) return bad_argument("funcs");
    if (!handle) return bad_argument("handle");
    const auto *p = static_cast<const CspPkcs11Params *>(params);
    if (!p) return bad_argument("params");
    if (p->sessionCount != 1) return bad_argument("sessionCount");
    if (!p->pSessionInfo) return bad_argument("pSessionInfo");
    *funcs = SERVICE_FUNCS{Finalize2, GetChooser, GetRandomObject, UpdateRandom};
    int status = new_handle(ctx, p->seed, Finalize2, handle);
    if (status != 0) return status;
    auto *h = static_cast<DefaultCspHandle *>(*handle);
    B_ALGORITHM_CHOOSER hardware = nullptr;
    status = B_CreateHardwareChooser(h->chooser, &hardware, p->pSessionInfo);
    if (status != 0) {
        // savedChooser is still null, so Finalize2 skips the hardware part and frees the software
        // chooser as Finalize does.
        Finalize2(ctx, h);
        *handle = nullptr;
        return status;
    }
    // The software chooser is saved before it is overwritten, as Finalize2 needs it to free both.
    // The random object was initialised with the software chooser, before this switch.
    h->savedChooser = h->chooser;
    h->chooser = hardware;
    return 0;
}

// A new handle gets two passes over the sources, first and then again; a failure in the first one
// skips the second.
int RSA_InitRandomLinux(CERTC_CTX ctx, DefaultCspHandle *handle) noexcept {
    if (!handle) return bad_argument("handle");
    int status = mix_into(handle, certstore::SeedPass::first);
    if (status != 0) return status;
    return RSA_UpdateRandomLinux(ctx, handle);
}

int RSA_UpdateRandomLinux(CERTC_CTX, DefaultCspHandle *handle) noexcept {
    if (!handle) return bad_argument("handle");
    return mix_into(handle, certstore::SeedPass::again);
}

int Finalize(CERTC_CTX, SERVICE_HANDLE handle) noexcept {
    auto *h = static_cast<DefaultCspHandle *>(handle);
    if (!h) return 0;
    // The random object was initialised with the chooser, so it is destroyed before the chooser is
    // freed.
    B_DestroyAlgorithmObject(&h->randomObject);
    B_FreeSessionChooser(&h->chooser, &h->chooserState);
    free(h);
    return 0;
}

int Finalize2(CERTC_CTX ctx, SERVICE_HANDLE handle) noexcept {
    auto *h = static_cast<DefaultCspHandle *>(handle);
    if (!h) return 0;
    // A saved chooser means that h->chooser is the hardware one. That one was built from the
    // software chooser and is freed first; then the software chooser is put back, because Finalize
    // frees h->chooser together with chooserState.
    if (h->savedChooser) {
        B_FreeHardwareChooser(&h->chooser);
        h->chooser = h->savedChooser;
        h->savedChooser = nullptr;
    }
    return Finalize(ctx, h);
}

// Lends the handle's current chooser, the hardware one after S_InitializeDefaultCSP2. It still
// belongs to the handle and is freed by the finalize routine.
int GetChooser(CERTC_CTX, SERVICE_HANDLE handle, B_ALGORITHM_CHOOSER *chooser) noexcept {
    if (!handle || !chooser) return bad_argument("chooser");
    *chooser = static_cast<DefaultCspHandle *>(handle)->chooser;
    return 0;
}

// The caller gets the handle's own generator, not a copy, so drawing from it advances the shared
// state, and it must not be used after finalizing.
int GetRandomObject(CERTC_CTX, SERVICE_HANDLE handle, B_ALGORITHM_OBJ *randomObject) noexcept {
    if (!handle) return bad_argument("handle");
    if (!randomObject) return bad_argument("randomObj");
    *randomObject = static_cast<DefaultCspHandle *>(handle)->randomObject;
    return 0;
}

int UpdateRandom(CERTC_CTX ctx, SERVICE_HANDLE handle) noexcept {
    if (!handle) return bad_argument("handle");
    auto *h = static_cast<DefaultCspHandle *>(handle);
    // A handle seeded from an item is left as it is and reports success, so its generator gets no
    // handset bytes here.
    return h->mode == CSP_MODE_HANDSET ? RSA_UpdateRandomLinux(ctx, h) : 0;
}
