// Waits for the daemon's answer to a request that sendSecReq has already sent from the same slot.
// The entry point makes the client socket non-blocking for the duration, then a loop takes
// datagrams one at a time until one carries the slot's request id and type. While the queue is
// empty it keeps checking that the daemon's socket still exists and that the time limit has not
// passed. The outcome is left in the slot's reply buffer and in the error record, and its status
// is returned.
#define SEC_TRACE_FILE "secd_reqApi/sec_req_clnt.c"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_net_util.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "fetchd/secd_reqApi/sec_req_dump.h"
#include "fetchd/secd_reqApi/sec_req_local.h"

namespace {

using namespace secreq;

// The helpers trace under this name too, so their lines appear as coming from the public function.
constexpr const char kFn[] = "recvSecRep";
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPollMs = 50;
constexpr int kEintrRetries = 10;
constexpr int kEintrPauseMs = 20;
constexpr int kWrongReplies = 3;

enum class Got { Reply, Failed };

// Sub-code 13 means the socket was missing before any waiting began, 12 that it vanished during
// the wait.
void secd_gone(SecReqSlot *slot, int subCode) {
    SEC_TRACE_AS(TRACE_EROR, kFn, "** secd not running ?! no srvr sock <%s>", SEC_SRVR_SOCK_PATH);
    fail(slot, SEC_ERR_INTERNAL, subCode, "secd exited?!");
}

// The sender's address is the daemon's path, with or without its NUL.
bool from_server(const sockaddr_un &from, socklen_t fromLen) {
    // The length from recvfrom counts the bytes before sun_path as well. A sender without a bound
    // name has no path bytes at all and is refused by the next test, which also keeps the
    // subtraction below from wrapping.
    constexpr size_t kPathAt = offsetof(sockaddr_un, sun_path);
    if (fromLen <= kPathAt || fromLen > sizeof from) return false;
    size_t len = strnlen(from.sun_path, fromLen - kPathAt);
    return len == strlen(SEC_SRVR_SOCK_PATH) && memcmp(from.sun_path, SEC_SRVR_SOCK_PATH, len) == 0;
}

// Receives the next datagram the daemon sends, waiting until the deadline
// (none with maxSec 0). The socket is non-blocking: an empty queue is
// waited on in steps of 50 ms, each of which also notices a daemon whose
// socket has gone, which a datagram socket is never told.
Got receive_one(SecReqSlot *slot, bool limited, Clock::time_point deadline) {
    const ClientState &c = client();
    int eintr = 0;
    for (;;) {
        sockaddr_un from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = recvfrom(c.fd, slot->rep, static_cast<size_t>(slot->repCap), 0,
                             reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n >= 0) {
            // An empty datagram from the daemon also counts as a reply here, with repLen 0;
            // receive then rejects it for its size.
            if (from_server(from, fromLen)) {
                slot->repLen = static_cast<int>(n);
                return Got::Reply;
            }
            // Only the daemon answers requests; anything else that reached
            // the socket (before it was connected) is dropped.
            SEC_TRACE_AS(TRACE_WARN, kFn, "rcvd %d b not from secd, ignoring", static_cast<int>(n));
            continue;
        }
        int err = errno;
        if (err == EINTR && eintr < kEintrRetries) {
            ++eintr;
            SEC_TRACE_AS(TRACE_WARN, kFn, "recvfrom() got EINTR, will retry");
            usleep(kEintrPauseMs * 1000);
            continue;
        }
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // Only interruptions in a row count towards the limit of 10, so signals spread over a
            // long wait do not end it.
            eintr = 0;
            if (!server_present()) {
                secd_gone(slot, 12);
                return Got::Failed;
            }
            int wait = kPollMs;
            if (limited) {
                // Rounded up so that a remaining 0.4 ms still gives a 1 ms wait; rounding down
                // would report the time-out early.
                auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) {
                    fail(slot, SEC_ERR_INTERNAL, 7, "req to secd timeout");
                    return Got::Failed;
                }
                if (left.count() < wait) wait = static_cast<int>(left.count());
            }
            pollfd p{c.fd, POLLIN, 0};
            // The result is not needed: whether data came, the step ran out or a signal struck,
            // the next recvfrom finds out.
            poll(&p, 1, wait);
            continue;
        }
        SEC_TRACE_AS(TRACE_EROR, kFn, "failed to recvfrom() secd, errno %d", err);
        if (!server_present()) {
            secd_gone(slot, 12);
        } else {
            fail(slot, SEC_ERR_SYS, err, "recvfrom secd failed");
        }
        return Got::Failed;
    }
}

void dump_reply(const SecReqSlot *slot) {
    if (getTraceDebug() || getTraceVerbose())
        dumpSecRep(slot->rep, slot->repLen, getTraceVerbose());
}

// Waits for the reply that answers the slot's request: the outcome's status.
int receive(SecReqSlot *slot) {
    if (!server_present()) {
        secd_gone(slot, 13);
        return SEC_RESULT_FAILED;
    }
    for (int wrong = 0;;) {
        bool limited = slot->maxSec > 0;
        // Two seconds are added to the limit that sendSecReq also wrote into the request header:
        // maxSec 10 waits 12 s here. It is taken anew for each reply awaited, and with maxSec 0 it
        // is not used.
        auto deadline = Clock::now() + milliseconds((slot->maxSec + 2) * 1000LL);
        if (receive_one(slot, limited, deadline) == Got::Failed) return SEC_RESULT_FAILED;
        // The header must be complete before it is copied out and its id and type are compared.
        if (slot->repLen < SEC_REP_HEADER_SIZE) {
            SEC_TRACE_AS(TRACE_EROR, kFn, "rcvd bad sized reply");
            dump_reply(slot);
            fail(slot, SEC_ERR_INTERNAL, 5, "bad reply size");
            return SEC_RESULT_FAILED;
        }
        dump_reply(slot);
        SecRepHeader h;
        memcpy(&h, slot->rep, sizeof h);
        // The id tells a late answer to an earlier request from the present one. Only the low byte
        // of the type is compared, so 0x105 matches 5.
        if (h.reqId == slot->reqId && (h.type & 0xff) == (slot->type & 0xff)) {
            int status = h.status & 0xff;
            h.status = status;
            // The reduced status is written back so that whoever reads the reply buffer later sees
            // the same value as is returned.
            memcpy(slot->rep, &h, sizeof h);
            // A failed reply is cut to its header, so no body can be taken for a result.
            if (status == SEC_RESULT_FAILED) slot->repLen = SEC_REP_HEADER_SIZE;
            // The description is the daemon's text: taken no further than
            // its field, whether or not it ends there.
            char desc[SEC_ERR_DESC_LEN + 1];
            memcpy(desc, h.errDesc, sizeof h.errDesc);
            desc[SEC_ERR_DESC_LEN] = '\0';
            // The error record is set for every matching reply, not just failed ones.
            secErr_set(h.errCode, h.subErrCode, desc);
            return status;
        }
        SEC_TRACE_AS(TRACE_WARN, kFn, "rcvd req_id %d (need %d) req_type %d (need %d)", h.reqId,
                     slot->reqId, h.type, slot->type);
        // Three mismatched replies are passed over; the fourth ends the wait.
        if (++wrong > kWrongReplies) {
            SEC_TRACE_AS(TRACE_EROR, kFn, "rcvd 3 wrong replies");
            fail(slot, SEC_ERR_INTERNAL, 6, "wrong reply");
            return SEC_RESULT_FAILED;
        }
        SEC_TRACE_AS(TRACE_WARN, kFn, "wrong reply, ignoring and trying again...");
    }
}

}  // namespace

extern "C" int recvSecRep(SecReqSlot *slot) noexcept {
    if (!slot) {
        secErr_set(SEC_ERR_INTERNAL, 1, "null req");
        return SEC_RESULT_FAILED;
    }
    const ClientState &c = client();
    if (c.fd < 0) {
        SEC_TRACE_AS(TRACE_EROR, kFn, "bad clnt sock fd %d\n", c.fd);
        fail(slot, SEC_ERR_INTERNAL, 3, "bad client sock");
        return SEC_RESULT_FAILED;
    }
    // Set only when this call changed the mode, so a socket that was non-blocking already is left
    // that way.
    bool restore = false;
    if (isBlocking(c.fd)) {
        if (setNonBlocking(c.fd) != 0) {
            int err = errno;
            SEC_TRACE_AS(TRACE_EROR, kFn, "failed to set tmp non-blocking on clnt sock fd %d",
                         c.fd);
            fail(slot, SEC_ERR_SYS, err, "failed sock non-blocking");
            return SEC_RESULT_FAILED;
        }
        restore = true;
    }
    int status = receive(slot);
    // A failed restore is only logged, because the reply's status is already settled.
    if (restore && setBlocking(c.fd) != 0)
        SEC_TRACE_AS(TRACE_EROR, kFn, "** failed to restore blocking on clnt sock fd %d", c.fd);
    return status;
}
