/* The common layer's headers are C headers: this file compiles them as C
 * (for the host and, in the armel build, for the handset). */
#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_net_util.h"
#include "fetchd/secd_common/sec_trace.h"
#include "tftp/tftp_exit.h"

int secd_common_headers_compile_as_c(void) {
    SEC_TRACE(TRACE_EROR, "%s", "compiles");
    return (int)secSslReasonOf(SEC_ERR_SSL_LIB_MIN) + TFTP_EXIT_RESOLVE;
}
