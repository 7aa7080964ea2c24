/* The library's headers are C headers: this file compiles them as C (for
 * the host and, in the armel build, for the handset), layout assertions
 * included. */
#include "libcertstore/ber_files.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/csr.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/pkcs12_export.h"
#include "libcertstore/platform_routines.h"
#include "libcertstore/random_provider.h"
#include "libcertstore/session.h"

int certstore_headers_compile_as_c(void) {
    return (int)(sizeof(CsrAppContext) + sizeof(DefaultCspHandle) + sizeof(CspPkcs11Params) +
                 sizeof(CsrRequestData) + sizeof(CertInfoRecord));
}
