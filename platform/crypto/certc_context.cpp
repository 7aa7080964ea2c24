// Sessions: the kit context and the services registered in it.
#include <new>
#include <string>
#include <vector>

#include "platform/crypto/certc.h"
#include "platform/crypto/certc_services.h"

namespace cryptoc {

// Keeps a session as an ordered list of services and hands out what its crypto provider offers.
// C_InitializeCertC runs each handler's routine and stores the function table and handle it filled
// in; later calls pick a service by kind, or by kind and name, and go through that table. The
// random object is fetched once and kept beside the service it came from, so that later requests
// can re-seed it. Nothing here locks, so threads sharing a session must take turns.
struct CertcContext {
    struct Service {
        int type;
        std::string name;
        SERVICE_FUNCS funcs;
        SERVICE_HANDLE handle;
    };
    std::vector<Service> services;
    // The random object, once the crypto provider handed it out.
    const Service *randomFrom = nullptr;
    B_ALGORITHM_OBJ random = nullptr;
};

namespace {

void finalize_all(CertcContext *ctx) {
    // Last first, so that a service can still use those registered before it while it shuts down.
    for (auto s = ctx->services.rbegin(); s != ctx->services.rend(); ++s)
        if (s->funcs.Finalize) s->funcs.Finalize(ctx, s->handle);
    ctx->services.clear();
}

// The first in order of registration wins; a second crypto provider is not asked. The result
// points into services and holds only while that vector is left alone.
const CertcContext::Service *crypto_provider(CERTC_CTX ctx) {
    for (const auto &s : ctx->services)
        if (s.type == SPT_CRYPTO) return &s;
    return nullptr;
}

// Path processing keeps nothing but its kind: the paths are built by the
// operation that needs them (C_ExportPKCS12).
struct OwnService {
    int type;
};

int finalize_own(CERTC_CTX, SERVICE_HANDLE handle) {
    delete static_cast<OwnService *>(handle);
    return 0;
}

int initialize_own(int type, SERVICE_FUNCS *funcs, SERVICE_HANDLE *handle) {
    if (!funcs || !handle) return E_INVALID_PARAMETER;
    auto *own = new (std::nothrow) OwnService{type};
    if (!own) return E_ALLOC;
    *funcs = SERVICE_FUNCS{finalize_own, nullptr, nullptr, nullptr};
    *handle = own;
    return 0;
}

}  // namespace

int C_InitializeCertC(const SERVICE_HANDLER *handlers, POINTER *params, unsigned int count,
                      CERTC_CTX *ctx) {
    if (!ctx) return E_INVALID_PARAMETER;
    *ctx = nullptr;
    if (count > 0 && !handlers) return E_INVALID_PARAMETER;
    // All handlers are checked before the first one runs, so a missing routine at the end of the
    // list leaves nothing started.
    for (unsigned int i = 0; i < count; ++i)
        if (!handlers[i].initialize) return E_INVALID_PARAMETER;

    auto *session = new (std::nothrow) CertcContext;
    if (!session) return E_ALLOC;
    try {
        // Room for all services is taken up front, so push_back does not move them. A Service
        // pointer kept in randomFrom stays valid even if an initialisation routine asks for the
        // random object while others are still to come.
        session->services.reserve(count);
        for (unsigned int i = 0; i < count; ++i) {
            // Zeroed for each service: a function its routine does not fill in stays NULL, which
            // the callers test for.
            SERVICE_FUNCS funcs{};
            SERVICE_HANDLE handle = nullptr;
            int status =
                handlers[i].initialize(session, params ? params[i] : nullptr, &funcs, &handle);
            if (status != 0) {
                // The failing service is not in the list yet, so its Finalize is not called. If
                // the third of three fails, the second is finalized, then the first.
                finalize_all(session);
                delete session;
                return status;
            }
            session->services.push_back(
                {handlers[i].type, handlers[i].name ? handlers[i].name : "", funcs, handle});
        }
    } catch (...) {
        finalize_all(session);
        delete session;
        return E_ALLOC;
    }
    *ctx = session;
    return 0;
}

int C_FinalizeCertC(CERTC_CTX *ctx) {
    if (!ctx) return E_INVALID_PARAMETER;
    // A session already closed is NULL here, so closing it again succeeds and does nothing.
    if (!*ctx) return 0;
    finalize_all(*ctx);
    delete *ctx;
    *ctx = nullptr;
    return 0;
}

int C_GetRandomObject(CERTC_CTX ctx, B_ALGORITHM_OBJ *random) {
    if (!ctx || !random) return E_INVALID_PARAMETER;
    if (ctx->random) {
        // Every later use re-seeds first; what the update says does not count.
        if (ctx->randomFrom->funcs.UpdateRandom)
            ctx->randomFrom->funcs.UpdateRandom(ctx, ctx->randomFrom->handle);
        *random = ctx->random;
        return 0;
    }
    const CertcContext::Service *provider = crypto_provider(ctx);
    if (!provider || !provider->funcs.GetRandomObject) return E_NOT_FOUND;
    B_ALGORITHM_OBJ got = nullptr;
    int status = provider->funcs.GetRandomObject(ctx, provider->handle, &got);
    if (status != 0) return status;
    if (!got) return E_NOT_FOUND;
    // Both are set only once an object has arrived: after a failure the next call asks the
    // provider again. They are set together because the branch above uses randomFrom whenever
    // random is set.
    ctx->randomFrom = provider;
    ctx->random = got;
    *random = got;
    return 0;
}

int C_GetChooser(CERTC_CTX ctx, B_ALGORITHM_CHOOSER *chooser) {
    if (!ctx || !chooser) return E_INVALID_PARAMETER;
    const CertcContext::Service *provider = crypto_provider(ctx);
    if (!provider || !provider->funcs.GetChooser) return E_NOT_FOUND;
    return provider->funcs.GetChooser(ctx, provider->handle, chooser);
}

// Kind and name must both match, and the first match is taken. funcs and handle are written only
// on success, and either may be NULL.
bool find_service(CERTC_CTX ctx, int type, const char *name, SERVICE_FUNCS *funcs,
                  SERVICE_HANDLE *handle) {
    if (!ctx || !name) return false;
    for (const auto &s : ctx->services) {
        if (s.type != type || s.name != name) continue;
        if (funcs) *funcs = s.funcs;
        if (handle) *handle = s.handle;
        return true;
    }
    return false;
}

int S_InitializePKIXPath(CERTC_CTX, POINTER, SERVICE_FUNCS *funcs, SERVICE_HANDLE *handle) {
    return initialize_own(SPT_CERT_PATH, funcs, handle);
}

}  // namespace cryptoc
