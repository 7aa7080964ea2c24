// What the client's files share: the client socket's state, the slot's
// reply header and words, and the local failures written into it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fetchd/secd_reqApi/sec_req_clnt.h"

// A typed line under the name of the interface function it belongs to,
// whichever helper prints it.
#define SEC_TRACE_AS(type, function, ...) \
    (setTraceContext((type), SEC_TRACE_FILE, __LINE__, (function)), traceMsg(__VA_ARGS__))

namespace secreq {

struct ClientState {
    int fd = -1;
    int pid = 0;
    char name[64] = "unknown";
    char path[sizeof(sockaddr_un::sun_path)] = "";
    sockaddr_un clientAddr{};
    socklen_t clientAddrLen = 0;
    sockaddr_un serverAddr{};
    socklen_t serverAddrLen = 0;
    int sequence = 0;
};

ClientState &client();

// An AF_UNIX address whose length is the path's and the family's, as both
// sides of the exchange give it.
socklen_t unix_address(sockaddr_un &addr, const char *path);

// 1 when the server's socket path exists.
bool server_present();

// A local failure: status 1 and the error in the reply header, which is then
// all the reply holds, and the same error as the last error.
void fail(SecReqSlot *slot, int code, int subCode, const char *desc);

inline int32_t word_at(const unsigned char *buf, size_t offset) {
    int32_t v;
    memcpy(&v, buf + offset, sizeof v);
    return v;
}
inline void put_word(unsigned char *buf, size_t offset, int32_t v) {
    memcpy(buf + offset, &v, sizeof v);
}

// The reply's word at offset when the reply reaches that far; else EROR
// "rcvd bad sized reply" under function, the local failure "bad reply
// size", and false.
bool reply_word(SecReqSlot *slot, size_t offset, int32_t &value, const char *function);

}  // namespace secreq

namespace secreq {

// Takes the slot for one API call; none after EROR "** resource busy, last
// request pending" (under function) and the last error (1, 2, "resource
// busy").
SecReqSlot *take_slot(const char *function);

// Copies text into a field of width bytes, NUL-padded; a text that fills
// the field exactly has no NUL. false when the text is longer than the
// field: cut, it would name something else.
bool put_text(char *field, size_t width, const char *text);

// The payload record into the slot as the whole request.
template <typename Request>
void put_request(SecReqSlot *slot, const Request &r) {
    static_assert(sizeof r <= SEC_REQ_BUF_SIZE);
    memcpy(slot->req, &r, sizeof r);
    slot->reqLen = sizeof r;
}

}  // namespace secreq
