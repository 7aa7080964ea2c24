/* The request record's header is a C header: this file compiles it as C,
 * with its layout assertions (for the host and, in the armel build, for the
 * handset). */
#include "fetchd/requester/fetch_request.h"

int fetch_request_header_compiles_as_c(void) {
    FetchRequest req = {0};
    req.serverIndex = 1;
    return req.useLoadServer + (int)sizeof req.srcFile + FETCH_VERIFY_BASE;
}
