// One certificate set's PKCS #12 export under the certificate-file password.
#pragma once

#include "libcertstore/kit_types.h"

namespace certstore {

// ExportKeyAndCertsToPKCS12 in the session ctx with the certificate-file
// password, which is fetched right before and cleared right after.
int export_set(CERTC_CTX ctx, const char *cert, const char *key, const char *ca, const char *pfx);

}  // namespace certstore
