/* The call-state and call-history headers are C headers: this file compiles
 * them as C (for the host and, in the armel build, for the handset), their
 * layout assertions included. */
#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_state.h"

int calls_headers_compile_as_c(void) {
    return (int)sizeof(GZELPVar);
}
