/* The client's headers are C headers: this file compiles them as C (for the
 * host and, in the armel build, for the handset, with every layout check). */
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "fetchd/secd_reqApi/sec_req_msg.h"

int secd_reqApi_headers_compile_as_c(void) {
    SecReqSlot *slot = allocSecReq();
    freeSecReq(slot);
    return (int)sizeof(SecMidletVerifyRep) + SEC_RESULT_COUNT;
}
