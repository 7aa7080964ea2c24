/*
 * Takes one datagram at a time from requestSock into the shared request buffer and lastSender,
 * then dispatches on its type. The handlers change that record in place and send it back when
 * wantReply is nonzero, so the buffer must not be refilled before the reply is out. A file request
 * passes a name check, the transfer and, in a secure mode, verification; a server request runs the
 * server selection and reports one slot's address.
 */
#include "fetchd/request_loop.h"

#include <sys/socket.h>
#include <syslog.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "fetchd/daemon_state.h"
#include "fetchd/replies.h"
#include "fetchd/server_list.h"
#include "fetchd/signals.h"
#include "fetchd/transfer.h"
#include "fetchd/trust.h"
#include "linkd/util/to_text.h"

namespace fetchd {

namespace {

constexpr int kVerifySuccess = SEC_RESULT_VFY_SUCCESS;
constexpr int kVerifyDecrSuccess = SEC_RESULT_VFY_DECR_SUCCESS;

// The sender's socket path as received; an unnamed socket has none.
struct SenderPath {
    int len;
    const char *text;
};
SenderPath sender_path() {
    // The length counts the address family too, so only what lies past sun_path's offset is path.
    // With an offset of 2, a length of 20 leaves 18 bytes, and strnlen then drops the closing NUL
    // to give 17.
    int len = static_cast<int>(lastSender.len) - static_cast<int>(offsetof(sockaddr_un, sun_path));
    if (len < 0) len = 0;
    if (len > static_cast<int>(sizeof lastSender.addr.sun_path))
        len = sizeof lastSender.addr.sun_path;
    len = static_cast<int>(strnlen(lastSender.addr.sun_path, static_cast<size_t>(len)));
    return {len, lastSender.addr.sun_path};
}

// A name field holds its NUL; a short datagram's missing bytes are zeros.
bool terminated(const char *field, size_t size) {
    return memchr(field, '\0', size) != nullptr;
}

int serve_file_request() {
    FetchRequest &req = *request;
    if (!terminated(req.srcFile, sizeof req.srcFile) ||
        !terminated(req.dstFile, sizeof req.dstFile)) {
        syslog(LOG_ERR, "tftp request with an unterminated %s: file not requested \n",
               terminated(req.srcFile, sizeof req.srcFile) ? "dstFile" : "srcFile");
        return FETCH_BAD_ARGS;
    }
    int status = processFileRequest(req.srcFile, req.dstFile, req.secure, req.priority);
    // Only a completed transfer is verified. Either success code keeps FETCH_OK; another result is
    // added to 256, so r = 5 is reported as 261, apart from the transfer statuses.
    if (secureMode != 0 && status == FETCH_OK) {
        int r = authorizeFile(req.dstFile, req.srcFile, secureMode);
        if (r != kVerifySuccess && r != kVerifyDecrSuccess) status = FETCH_VERIFY_BASE + r;
    }
    return status;
}

void serve_tc_request() {
    FetchRequest &req = *request;
    SenderPath from = sender_path();
    // The names have not been checked for a NUL yet, so the precisions stop the print at the end
    // of each field.
    syslog(LOG_NOTICE, "tftp request rcv'd from %.*s, srcFile = %.*s, dstFile = %.*s \n", from.len,
           from.text, static_cast<int>(sizeof req.srcFile), req.srcFile,
           static_cast<int>(sizeof req.dstFile), req.dstFile);
    // Set before serve_file_request, which reads secureMode to decide on verification.
    secureMode = req.secure;
    useLoadServer = req.useLoadServer != 0 ? 1 : 0;
    wantReply = req.wantReply != 0 ? 1 : 0;

    req.status = serve_file_request();
    if (req.wantReply != 0) send_reply(Reply::request);
}

void serve_tc_server() {
    FetchRequest &req = *request;
    SenderPath from = sender_path();
    long index = req.serverIndex;
    syslog(LOG_INFO, "request server %ld from %.*s \n", index, from.len, from.text);

    int r = selectTftpServers();
    if (r >= 0) {
        req.status = FETCH_OK;
    } else if (r == -1) {
        req.status = FETCH_DNS_UNKNOWN;
        syslog(LOG_DEBUG, "couldn't resolve the server's DNS name \n");
    } else {
        req.status = FETCH_DNS_FAILED;
        syslog(LOG_DEBUG, "couldn't find a DNS server \n");
    }
    uint32_t addr = 0;
    // A slot outside the list overrides the status the selection gave, and the address stays 0.
    if (index == 0 || index == 1) {
        addr = tftpList[index];
    } else {
        syslog(LOG_ERR, "request server %ld: the list has slots 0 and 1 only \n", index);
        req.status = FETCH_NO_SERVER;
    }
    memset(req.serverAddr, 0, sizeof req.serverAddr);
    snprintf(req.serverAddr, sizeof req.serverAddr, "%s", ipToText(addr));

    if (req.wantReply != 0) send_reply(Reply::server);
    syslog(LOG_NOTICE, "request server %ld ---> %s \n", index, req.serverAddr);
}

}  // namespace

bool receive_datagram() {
    if (wait_event(requestSock, -1) != Wake::readable) return false;
    // recvfrom overwrites len with the actual address size, so the full capacity is restored
    // before each call.
    lastSender.len = sizeof lastSender.addr;
    // Without this a short datagram would be served with the tail of the previous request.
    memset(request, 0, sizeof *request);
    lastSender.received = recvfrom(requestSock, request, sizeof *request, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr *>(&lastSender.addr), &lastSender.len);
    return lastSender.received >= 0;
}

void serve_datagram() {
    switch (request->type) {
        case TC_REQUEST:
            serve_tc_request();
            break;
        case TC_SERVER:
            serve_tc_server();
            break;
        default:
            break;  // not ours: no reply
    }
}

void requestLoop() {
    for (;;)
        if (receive_datagram()) serve_datagram();
}

}  // namespace fetchd
