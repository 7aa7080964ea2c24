// The services a session registered, as the layer's own files find them.
// Only the layer's own files include this.
#pragma once

#include "platform/crypto/certc.h"

namespace cryptoc {

// The session's first service of that kind whose name is name: true with
// its function table and handle, false when the session has none.
bool find_service(CERTC_CTX ctx, int type, const char *name, SERVICE_FUNCS *funcs,
                  SERVICE_HANDLE *handle);

}  // namespace cryptoc
