/* The security daemon's client: the client socket, the process's one request
 * slot, and the send and receive of one exchange. A failure of either is
 * written into the slot's reply header (status 1 with the error code,
 * sub-code and description) and into the last error (sec_err.h). */
#ifndef FETCHD_SECD_REQAPI_SEC_REQ_CLNT_H
#define FETCHD_SECD_REQAPI_SEC_REQ_CLNT_H

#include "fetchd/secd_reqApi/sec_req_msg.h"
#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

enum {
    SEC_REQ_BUF_SIZE = 1024,
    /* A request asking for longer than this is sent, with a warning. */
    SEC_REQ_NORMAL_MAX_SEC = 120
};

/* The paths of the two sockets. The client's is SEC_CLNT_SOCK_PREFIX "_"
 * and its name (the program name). */
#define SEC_SRVR_SOCK_PATH "/tmp/secSrvrSock"
#define SEC_CLNT_SOCK_PREFIX "/tmp/secClnt"

/* The one request slot of the process, taken for one whole exchange. The
 * caller fills the payload (from SEC_REQ_HEADER_SIZE on) and reqLen;
 * sendSecReq writes the header. */
typedef struct SecReqSlot {
    int busy; /* taken and freed with atomic operations */
    int reqId;
    int type;
    unsigned char req[SEC_REQ_BUF_SIZE];
    int reqCap;
    int reqLen;
    unsigned char rep[SEC_REQ_BUF_SIZE];
    int repCap;
    int repLen;
    int maxSec;
} SecReqSlot;

/* Opens the client socket unless it is open: 0, or 1 after an EROR line. */
int secReq_initClient(void) L4619_NOEXCEPT;
/* Closes the socket and removes its path. */
void closeSecClient(void) L4619_NOEXCEPT;

/* The slot, busy and cleared; none when it stays taken for 20 s. */
SecReqSlot *allocSecReq(void) L4619_NOEXCEPT;
void freeSecReq(SecReqSlot *slot) L4619_NOEXCEPT;

/* Sends the slot's request of type with maxSec (0: wait without limit): 0,
 * or 1 with the local failure in the reply header. */
int sendSecReq(SecReqSlot *slot, int type, int maxSec) L4619_NOEXCEPT;
/* Waits for the reply to the slot's request: its status (0 OK), or 1 for a
 * local failure. The reply header holds the outcome either way. */
int recvSecRep(SecReqSlot *slot) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
