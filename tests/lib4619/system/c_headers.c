/* The system services' headers are C headers: this file compiles them as C
 * (for the host and, in the armel build, for the handset). */
#include "lib4619/system/device_info.h"
#include "lib4619/system/network_services.h"

int system_headers_compile_as_c(void) { return (int)sizeof gTheProductID; }
