// Fuzz target: the datagrams a process's security-daemon client receives in
// answer to its requests, with every request and reply printed field by
// field (the debug and verbose dumps on), and the two dumps over any bytes.
// The replies come from the daemon's own socket; each is taken as the answer
// or counted as wrong by its request id and type, and a reply too short for
// a header or a fourth wrong one ends the exchange as a local failure. The
// call's result is what its reply says it is, the CTL item is copied only
// from a whole reply with its texts terminated, and a file under
// verification gets its own mode back. Whatever the bytes, nothing is read
// past the reply that came.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/secd_reqApi/sec_req_dump.h"
#include "fetchd/secd_reqApi/sec_req_local.h"
#include "fuzz/support/check.h"
#include "fuzz/support/world.h"

namespace {

constexpr char kFile[] = "/tmp/verified.bin";
int daemon_socket = -1;

int32_t word(const std::string &r, size_t at) {
    int32_t v = 0;
    if (r.size() >= at + 4) memcpy(&v, r.data() + at, 4);
    return v;
}

// The request id the client gives its next request.
int32_t next_request_id() {
    const secreq::ClientState &c = secreq::client();
    int seq = c.sequence == 9999 ? 1 : c.sequence + 1;
    return (c.pid & 0xffff) << 14 | seq;
}

// The exchange as the replies decide it: the answer's status and bytes, or
// a local failure (status 1, nothing of the reply kept).
struct Outcome {
    bool answered = false;
    int status = SEC_RESULT_FAILED;
    std::string reply;
};

Outcome decide(const std::vector<std::string> &replies, int32_t id, int type) {
    Outcome o;
    int wrong = 0;
    for (const std::string &sent : replies) {
        std::string r = sent.substr(0, SEC_REQ_BUF_SIZE);  // the reply buffer's capacity
        if (r.size() < SEC_REP_HEADER_SIZE) return o;
        if (word(r, 4) == id && (word(r, 0) & 0xff) == (type & 0xff)) {
            o.answered = true;
            o.status = word(r, 8) & 0xff;
            o.reply = r;
            return o;
        }
        if (++wrong > 3) return o;
    }
    return o;
}

void send_to_client(const std::string &r) {
    const secreq::ClientState &c = secreq::client();
    sendto(daemon_socket, r.data(), r.size(), 0, reinterpret_cast<const sockaddr *>(&c.clientAddr),
           c.clientAddrLen);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/tmp"});
    daemon_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    strcpy(at.sun_path, SEC_SRVR_SOCK_PATH);
    if (bind(daemon_socket, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) return 1;
    int room = 1 << 20;
    setsockopt(daemon_socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    setProgName("fuzz");
    setTraceDebug(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    setTraceVerbose(in.ConsumeBool());
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        std::string raw = in.ConsumeRemainingBytesAsString();
        dumpSecReq(raw.data(), static_cast<int>(raw.size()), 1);
        dumpSecRep(raw.data(), static_cast<int>(raw.size()), 1);
        return 0;
    }
    if (secReq_initClient() != 0) return 0;
    const int call = in.ConsumeIntegralInRange(0, 4);
    static const int kTypes[] = {SEC_REQ_LOOKUP_SRVR, SEC_REQ_CTL_DELETE, SEC_REQ_CTL_ITEM,
                                 SEC_REQ_VERIFY_FILE, SEC_REQ_MIDLET_VERIFY};
    const int type = kTypes[call];
    const int32_t id = next_request_id();

    // The replies, queued before the request goes out; the last is a right
    // one that fails, so the exchange always ends.
    std::vector<std::string> replies;
    for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n) {
        std::string r = in.ConsumeRandomLengthString(SEC_REQ_BUF_SIZE + 64);
        if (r.size() >= 8 && in.ConsumeBool()) {
            memcpy(&r[0], &type, 4);
            memcpy(&r[4], &id, 4);
        }
        replies.push_back(r);
    }
    std::string last(SEC_REP_HEADER_SIZE, '\0');
    const int32_t failed = SEC_RESULT_FAILED;
    memcpy(&last[0], &type, 4);
    memcpy(&last[4], &id, 4);
    memcpy(&last[8], &failed, 4);
    replies.push_back(last);
    for (const std::string &r : replies) send_to_client(r);
    const Outcome o = decide(replies, id, type);
    const bool ok = o.answered && o.status == SEC_RESULT_OK;

    std::string text = in.ConsumeRandomLengthString(80);
    switch (call) {
        case 0: {
            int rc = secReq_LookupSrvr(text.c_str(), in.ConsumeIntegral<int>());
            const size_t name = strlen(text.c_str());
            if (name == 0 || name > 64) {  // refused before any request
                FUZZ_PROMISE(rc == SEC_RESULT_FAILED);
                break;
            }
            FUZZ_PROMISE(rc ==
                         (ok && o.reply.size() >= 156 ? word(o.reply, 152) : SEC_RESULT_NOT_FOUND));
            break;
        }
        case 1:
            FUZZ_PROMISE(secReq_CTLdelete() == o.status);
            break;
        case 2: {
            SecCtlItem item;
            memset(&item, 0x55, sizeof item);
            int rc = secReq_getCTLItem(in.ConsumeIntegralInRange(0, 100), &item);
            const size_t whole = SEC_REP_HEADER_SIZE + sizeof item;
            FUZZ_PROMISE(rc == (ok && o.reply.size() < whole ? SEC_RESULT_FAILED : o.status));
            FUZZ_PROMISE(strnlen(item.ipAddr, sizeof item.ipAddr) < sizeof item.ipAddr);
            FUZZ_PROMISE(strnlen(item.dnsName, sizeof item.dnsName) < sizeof item.dnsName);
            if (rc == SEC_RESULT_OK)
                FUZZ_PROMISE(memcmp(&item, o.reply.data() + SEC_REP_HEADER_SIZE,
                                    offsetof(SecCtlItem, ipAddr)) == 0);
            break;
        }
        case 3: {
            const mode_t mode = 0600 | (in.ConsumeIntegral<uint8_t>() & 077);
            if (!fuzz::put_file(kFile, "x", 1, mode)) break;
            if (strlen(text.c_str()) == 0) text = "x.sgn";
            int rc = secReq_Auth_N_Decr(kFile, text.c_str(), in.ConsumeIntegralInRange(0, 2));
            FUZZ_PROMISE(
                rc ==
                (ok ? (o.reply.size() >= 344 ? word(o.reply, 340) : SEC_RESULT_FAILED) : o.status));
            struct stat st;
            FUZZ_PROMISE(stat(kFile, &st) == 0 && (st.st_mode & 07777) == mode);
            break;
        }
        default: {
            if (!fuzz::put_file(kFile, "x", 1, 0644)) break;
            if (text.empty()) text = "s";
            int rc = secReq_VerifyMidlet(kFile, text.data(), static_cast<int>(text.size()));
            FUZZ_PROMISE(
                rc ==
                (ok ? (o.reply.size() >= 732 ? word(o.reply, 728) : SEC_RESULT_FAILED) : o.status));
            break;
        }
    }
    // Whatever the call left unread goes with the socket; the next input's
    // call opens it anew.
    closeSecClient();
    uint8_t request[SEC_REQ_BUF_SIZE];
    while (recv(daemon_socket, request, sizeof request, MSG_DONTWAIT) >= 0) {
    }
    return 0;
}
