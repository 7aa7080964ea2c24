// A fresh client process for the tests: names itself argv[1], sends one
// CTL_DELETE request and waits for its reply; the exit status is the
// reply's.
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"

int main(int argc, char **argv) {
    if (argc > 1) setProgName(argv[1]);
    SecReqSlot *slot = allocSecReq();
    if (!slot) return 100;
    slot->reqLen = SEC_REQ_HEADER_SIZE;
    int st = sendSecReq(slot, SEC_REQ_CTL_DELETE, 120);
    if (st == 0) st = recvSecRep(slot);
    closeSecClient();
    return st;
}
