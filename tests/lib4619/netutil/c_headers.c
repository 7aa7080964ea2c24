/* The network utilities' headers are C headers: this file compiles them as C
 * (for the host and, in the armel build, for the handset). */
#include "lib4619/netutil/ip_text.h"
#include "lib4619/netutil/netutil_block.h"
#include "lib4619/netutil/nu_socket.h"
#include "lib4619/netutil/received_tos.h"

int netutil_headers_compile_as_c(void) {
    return (int)sizeof(NuFdSet) + (int)sizeof(NuAddress);
}
