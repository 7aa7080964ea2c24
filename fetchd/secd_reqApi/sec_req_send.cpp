// Sends one prepared request to the daemon over the shared client socket. The caller fills the
// request buffer and its length first; this code waits for the daemon's socket, checks the length,
// opens the client side, writes the header and then connects and sends. The id, type and time
// limit are also kept in the slot, where recvSecRep uses them to recognise the answer.
#define SEC_TRACE_FILE "secd_reqApi/sec_req_clnt.c"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "fetchd/secd_reqApi/sec_req_dump.h"
#include "fetchd/secd_reqApi/sec_req_local.h"

namespace {

using namespace secreq;

constexpr const char kFn[] = "sendSecReq";

constexpr int kServerTests = 8;
constexpr int kServerWaitMs = 200;
constexpr int kSendAttempts = 10;
constexpr int kSendRetryMs = 10;
constexpr int kMaxSequence = 9999;

// Waits up to 8 x 200 ms for the daemon's socket to appear.
bool wait_for_server() {
    for (int test = 0; test < kServerTests; ++test) {
        if (server_present()) return true;
        usleep(kServerWaitMs * 1000);
    }
    return false;
}

// Runs from 1 to 9999 and then starts again at 1, so it stays below 16384 and fits the 14 low bits
// of the request id.
int next_sequence() {
    ClientState &c = client();
    if (c.sequence == kMaxSequence) c.sequence = 0;
    return ++c.sequence;
}

// One send of the whole request. The socket is not waited on: a daemon that
// stops reading makes the send fail after the retries instead of blocking
// the caller for good.
bool send_request(SecReqSlot *slot) {
    ClientState &c = client();
    for (int attempt = 1;; ++attempt) {
        ssize_t n =
            send(c.fd, slot->req, static_cast<size_t>(slot->reqLen), MSG_DONTWAIT | MSG_NOSIGNAL);
        // A datagram goes out whole or not at all, so a count other than reqLen is not resumed but
        // reported as EMSGSIZE.
        if (n == slot->reqLen) return true;
        int err = errno;
        bool again = n < 0 && (err == EINTR || err == EAGAIN);
        // Ten attempts have nine pauses of 10 ms between them, so a full queue holds the caller
        // for about 90 ms.
        if (!again || attempt == kSendAttempts) {
            SEC_TRACE_AS(TRACE_EROR, kFn, "** failed to send() to secd, errno %d", n < 0 ? err : 0);
            fail(slot, SEC_ERR_SYS, n < 0 ? err : EMSGSIZE, "send to secd failed");
            return false;
        }
        SEC_TRACE_AS(TRACE_EROR, kFn, "send() to secd got %s, will retry",
                     err == EINTR ? "EINTR" : "EAGAIN");
        usleep(kSendRetryMs * 1000);
    }
}

}  // namespace

extern "C" int sendSecReq(SecReqSlot *slot, int type, int maxSec) noexcept {
    // Without a slot no error is recorded; only the status tells the caller.
    if (!slot) return SEC_RESULT_FAILED;
    if (!wait_for_server()) {
        SEC_TRACE_AS(TRACE_EROR, kFn, "** secd not running ?! no srvr sock <%s>",
                     SEC_SRVR_SOCK_PATH);
        fail(slot, SEC_ERR_INTERNAL, 13, "secd not running");
        return SEC_RESULT_FAILED;
    }
    if (slot->reqLen < 1 || slot->reqLen > slot->reqCap || slot->reqCap > SEC_REQ_BUF_SIZE) {
        SEC_TRACE_AS(TRACE_EROR, kFn, "invalid req");
        fail(slot, SEC_ERR_INTERNAL, 4, "invalid req");
        return SEC_RESULT_FAILED;
    }
    if (secReq_initClient() != 0) {
        SEC_TRACE_AS(TRACE_EROR, kFn, "secReq_initClient failed");
        fail(slot, SEC_ERR_INTERNAL, 3, "initialization err");
        return SEC_RESULT_FAILED;
    }
    if (maxSec < 0) maxSec = 0;
    if (maxSec > SEC_REQ_NORMAL_MAX_SEC)
        SEC_TRACE_AS(TRACE_WARN, kFn, "requested timeout %d (> normal max %d)", maxSec,
                     SEC_REQ_NORMAL_MAX_SEC);

    ClientState &c = client();
    // The low 16 bits of the pid sit above the 14-bit sequence: pid 1234 with sequence 1 gives
    // 1234 * 16384 + 1 = 20217857. The largest id stays below 2^30, so it is never negative.
    int reqId = static_cast<int>((static_cast<unsigned>(c.pid) & 0xffffu) << 14) | next_sequence();
    slot->type = type;
    slot->reqId = reqId;
    slot->maxSec = maxSec;
    SecReqHeader h{type, reqId, c.pid, maxSec};
    // The header overwrites the start of the request buffer, so it must be in place before the
    // dump and the send.
    memcpy(slot->req, &h, sizeof h);

    if (getTraceDebug() || getTraceVerbose())
        dumpSecReq(slot->req, slot->reqLen, getTraceVerbose());

    // Done for every request, since a datagram socket may be connected repeatedly and a restarted
    // daemon has a new socket behind the same path.
    if (connect(c.fd, reinterpret_cast<sockaddr *>(&c.serverAddr), c.serverAddrLen) < 0) {
        int err = errno;
        SEC_TRACE_AS(TRACE_EROR, kFn, "** failed to connect() to secd, errno %d\n", err);
        if (err == ENOENT)
            fail(slot, SEC_ERR_INTERNAL, 13, "srvr not running?!");
        else
            fail(slot, SEC_ERR_SYS, err, "connect to secd failed");
        return SEC_RESULT_FAILED;
    }
    if (!send_request(slot)) return SEC_RESULT_FAILED;
    return 0;
}
