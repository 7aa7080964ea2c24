// DER certificate files as the store's checks read them.
#pragma once

#include "libcertstore/kit_scope.h"

namespace certstore {

// The certificate file at path read whole and parsed: 0 with cert set, or
// CERT_FILE_MISSING, CERT_FILE_UNREADABLE or CERT_FILE_NOT_DER, each logged.
int read_cert_file(const char *path, X509Ptr &cert);

}  // namespace certstore
