// Opening and closing a crypto session.
#include "libcertstore/session.h"

#include "libcertstore/random_provider.h"

int csr_app_init(CsrAppContext *app) noexcept {
    if (!app) return CSR_E_ARGUMENT;
    // The index ties each registration to its entry in providerParams, and the 3 passed to the kit
    // below must match both arrays.
    app->providers[0] = {cryptoc::SPT_CRYPTO, "BSAFE Crypto-C", S_InitializeDefaultCSP};
    app->providers[1] = {cryptoc::SPT_DATABASE, "PKCS #12 export database",
                         cryptoc::S_InitializeMemoryDB};
    app->providers[2] = {cryptoc::SPT_CERT_PATH, "Cert Path Processing Provider",
                         cryptoc::S_InitializePKIXPath};
    // No parameters: the default provider seeds itself from the handset.
    for (POINTER &p : app->providerParams) p = nullptr;
    // Cleared before the open, so the field holds no stray value should the kit fail before
    // setting it.
    app->context = nullptr;
    return cryptoc::C_InitializeCertC(app->providers, app->providerParams, 3, &app->context);
}

int cleanup_csr_app(CERTC_CTX *ctx) noexcept {
    if (ctx) cryptoc::C_FinalizeCertC(ctx);
    return 0;
}
