// Keeps the process's one datagram socket to the security daemon and its one request slot. A
// request takes the slot with allocSecReq or take_slot, fills it, has it exchanged, reads the
// reply through reply_word and gives the slot back with freeSecReq. The busy flag guards the slot
// alone; the socket state has no lock here. Failures found in a reply go through fail, which keeps
// the reply header and the last error in agreement.
#define SEC_TRACE_FILE "secd_reqApi/sec_req_clnt.c"

#include "fetchd/secd_reqApi/sec_req_clnt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_local.h"

namespace secreq {

namespace {

// A negative fd means that no socket is open.
ClientState state;
SecReqSlot slot;

constexpr int kSlotWaitMs = 100;
// 200 waits of 100 ms make the 20 s limit.
constexpr int kSlotWaits = 200;

}  // namespace

ClientState &client() {
    return state;
}

// The length counts the path without its terminator: on Linux a 20-character path gives 2 + 20 =
// 22. A path too long for sun_path is cut.
socklen_t unix_address(sockaddr_un &addr, const char *path) {
    addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + strlen(addr.sun_path));
}

// Shows only that the path exists, not that a daemon is listening on it.
bool server_present() {
    struct stat st;
    return stat(SEC_SRVR_SOCK_PATH, &st) == 0;
}

void fail(SecReqSlot *s, int code, int subCode, const char *desc) {
    SecRepHeader h{};
    // The header is copied out and back, so fields not set here keep their values and the buffer
    // needs no alignment.
    memcpy(&h, s->rep, sizeof h);
    h.status = SEC_RESULT_FAILED;
    h.errCode = code;
    h.subErrCode = subCode;
    snprintf(h.errDesc, sizeof h.errDesc, "%s", desc);
    memcpy(s->rep, &h, sizeof h);
    // Only the header counts from here on, so a later reply_word beyond it fails too.
    s->repLen = SEC_REP_HEADER_SIZE;
    secErr_set(code, subCode, desc);
}

bool reply_word(SecReqSlot *s, size_t offset, int32_t &value, const char *function) {
    // The sign is tested first, because -1 cast to size_t would pass as a huge length. At offset
    // 80 the reply needs at least 84 bytes. On failure value is left untouched.
    if (s->repLen >= 0 && static_cast<size_t>(s->repLen) >= offset + sizeof value) {
        value = word_at(s->rep, offset);
        return true;
    }
    SEC_TRACE_AS(TRACE_EROR, function, "rcvd bad sized reply");
    fail(s, SEC_ERR_INTERNAL, 5, "bad reply size");
    return false;
}

}  // namespace secreq

using namespace secreq;

extern "C" {

void closeSecClient(void) noexcept {
    if (state.fd >= 0) close(state.fd);
    state.fd = -1;
    // The path stays stored, so a repeated call tries to remove it again.
    if (state.path[0] != '\0') unlink(state.path);
}

int secReq_initClient(void) noexcept {
    // An open socket is kept, so a program name set later does not change its path.
    if (state.fd >= 0) return 0;
    pid_t pid = getpid();
    if (pid == -1) {
        SEC_TRACE(TRACE_EROR, "getpid() failed, errno %d", errno);
        closeSecClient();
        return 1;
    }
    state.pid = static_cast<int>(pid);
    if (getProgName()[0] != '\0')
        snprintf(state.name, sizeof state.name, "%s", getProgName());
    else
        snprintf(state.name, sizeof state.name, "pid_%d", state.pid);
    snprintf(state.path, sizeof state.path, "%s_%s", SEC_CLNT_SOCK_PREFIX, state.name);
    // Must follow the building of state.path, which it removes; bind fails on a path that already
    // exists.
    closeSecClient();  // a path left by an earlier run

    state.fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (state.fd < 0) {
        SEC_TRACE(TRACE_EROR, "** clnt socket() failed, errno %d", errno);
        closeSecClient();
        return 1;
    }
    // The path is made with the socket's own mode: only the owner and its
    // group may send to it.
    fchmod(state.fd, 0660);
    state.clientAddrLen = unix_address(state.clientAddr, state.path);
    if (bind(state.fd, reinterpret_cast<sockaddr *>(&state.clientAddr), state.clientAddrLen) < 0) {
        SEC_TRACE(TRACE_EROR, "** clnt bind() failed, errno %d", errno);
        closeSecClient();
        return 1;
    }
    state.serverAddrLen = unix_address(state.serverAddr, SEC_SRVR_SOCK_PATH);
    // The busy flag stays as it is: a request that opens the socket for
    // itself holds the slot, and must keep it.
    slot.reqId = 0;
    slot.maxSec = 0;
    slot.reqCap = SEC_REQ_BUF_SIZE;
    slot.repCap = SEC_REQ_BUF_SIZE;
    return 0;
}

SecReqSlot *allocSecReq(void) noexcept {
    // Taking the flag is one atomic exchange, so two threads never both
    // get the slot.
    for (int waits = 0; __atomic_exchange_n(&slot.busy, 1, __ATOMIC_ACQUIRE) != 0; ++waits) {
        // Reached after 200 sleeps and 201 tries. The last error is left to the caller; take_slot
        // sets it.
        if (waits == kSlotWaits) return nullptr;
        usleep(kSlotWaitMs * 1000);
    }
    slot.reqCap = SEC_REQ_BUF_SIZE;
    slot.repCap = SEC_REQ_BUF_SIZE;
    slot.reqLen = 0;
    slot.repLen = 0;
    // Cleared only once the slot is held, so nothing of the previous request or reply carries
    // over.
    memset(slot.req, 0, sizeof slot.req);
    memset(slot.rep, 0, sizeof slot.rep);
    return &slot;
}

void freeSecReq(SecReqSlot *s) noexcept {
    if (!s) {
        SEC_TRACE(TRACE_EROR, "null req arg");
        return;
    }
    // Ownership is not checked: only the holder may call this, and must have copied what it needs
    // from the reply first.
    __atomic_store_n(&s->busy, 0, __ATOMIC_RELEASE);
}

}  // extern "C"

namespace secreq {

// The caller's name is passed in so that the error line appears under the request that failed.
SecReqSlot *take_slot(const char *function) {
    SecReqSlot *s = allocSecReq();
    if (s) return s;
    SEC_TRACE_AS(TRACE_EROR, function, "** resource busy, last request pending");
    secErr_set(SEC_ERR_INTERNAL, 2, "resource busy");
    return nullptr;
}

bool put_text(char *field, size_t width, const char *text) {
    // Looking one byte past the width tells a full field from an overlong text: with width 64, 64
    // characters fit without a terminator and 65 are refused, leaving the field unchanged.
    size_t len = strnlen(text, width + 1);
    if (len > width) return false;
    memset(field, 0, width);
    memcpy(field, text, len);
    return true;
}

}  // namespace secreq
