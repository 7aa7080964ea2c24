// Fuzz target: a datagram on the fetch daemon's request socket, any bytes
// of any length, taken and served by the daemon's own receive and dispatch.
// Around it stands a world of the target's own: the wireless network record
// with one or two TFTP servers, a security daemon that classifies them and
// verifies files as the input's first byte says, and "/sbin/tftp" as a
// program that succeeds, one that fails, or none at all.
//
// Whatever the bytes: a datagram of another type gets no reply and asks
// nothing of anyone; a reply comes only when asked for, once, with exactly
// the bytes that came, and changes nothing but the status, the server
// address of a TC_SERVER and the suffix the secure mode adds to srcFile; the
// status is one a request of that kind can end with; and a name field
// without its NUL is refused before any server is tried.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fetchd/daemon_state.h"
#include "fetchd/process_names.h"
#include "fetchd/request_loop.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "fetchd/secd_reqApi/sec_req_msg.h"
#include "fetchd/signals.h"
#include "fuzz/support/check.h"
#include "fuzz/support/store.h"
#include "fuzz/support/world.h"
#include "lib4619/config/netrecord.h"

namespace {

constexpr char kRequester[] = "/tmp/fuzz-requester";
constexpr size_t kRequestSize = sizeof(FetchRequest);
constexpr size_t kSrcAt = offsetof(FetchRequest, srcFile);
constexpr size_t kDstAt = offsetof(FetchRequest, dstFile);
constexpr size_t kStatusAt = offsetof(FetchRequest, status);
constexpr size_t kServerAddrAt = offsetof(FetchRequest, serverAddr);

// What the security daemon answers, set per input.
const int kLookupAnswers[] = {SEC_RESULT_SECURE, SEC_RESULT_NONSECURE, SEC_RESULT_NOT_FOUND,
                              SEC_RESULT_FAILED};
const int kVerifyAnswers[] = {SEC_RESULT_VFY_SUCCESS, SEC_RESULT_VFY_DECR_SUCCESS,
                              SEC_RESULT_VFY_FAILED, SEC_RESULT_DECR_FAILED};
std::atomic<int> lookupAnswer{SEC_RESULT_SECURE};
std::atomic<int> verifyAnswer{SEC_RESULT_VFY_SUCCESS};
std::atomic<int> secdRequests{0};

void put32(std::string &bytes, size_t at, int32_t value) {
    memcpy(&bytes[at], &value, 4);
}
int32_t get32(const std::string &bytes, size_t at) {
    int32_t v = 0;
    if (bytes.size() >= at + 4) memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The security daemon: every request answered at once, by type and id.
void serve_secd(int sock) {
    char in[4096];
    for (;;) {
        sockaddr_un from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(sock, in, sizeof in, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < static_cast<ssize_t>(sizeof(SecReqHeader))) continue;
        ++secdRequests;
        SecReqHeader hdr;
        memcpy(&hdr, in, sizeof hdr);
        std::string reply(SEC_REP_HEADER_SIZE, '\0');
        put32(reply, 0, hdr.type);
        put32(reply, 4, hdr.reqId);
        if (hdr.type == SEC_REQ_LOOKUP_SRVR) {
            reply.resize(sizeof(SecLookupSrvrRep));
            put32(reply, offsetof(SecLookupSrvrRep, lookupResult), lookupAnswer.load());
        } else if (hdr.type == SEC_REQ_VERIFY_FILE) {
            reply.resize(sizeof(SecVerifyFileRep));
            put32(reply, offsetof(SecVerifyFileRep, vfyResult), verifyAnswer.load());
        } else {
            put32(reply, 8, SEC_RESULT_FAILED);
        }
        sendto(sock, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
    }
}

int bound_socket(const char *path) {
    int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    strncpy(at.sun_path, path, sizeof at.sun_path - 1);
    unlink(path);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) return -1;
    return s;
}

int requester = -1;

void write_record(int servers) {
    NetworkConfigRecord rec{};
    rec.tftpServers[0] = inet_addr("127.0.0.2");
    if (servers == 2) rec.tftpServers[1] = inet_addr("127.0.0.3");
    fuzz::put_file("/etc/dhcpc/tiwlan0.cfg", &rec, sizeof rec, 0644);
}

// "/sbin/tftp": 0 a program that succeeds, 1 one that fails with 1, 2 none.
void place_tftp(int kind) {
    unlink("/sbin/tftp");
    if (kind == 0) symlink("/bin/true", "/sbin/tftp");
    if (kind == 1) symlink("/bin/false", "/sbin/tftp");
}

std::vector<std::string> replies() {
    std::vector<std::string> out;
    char buf[2048];
    for (ssize_t n; (n = recv(requester, buf, sizeof buf, MSG_DONTWAIT)) >= 0;)
        out.emplace_back(buf, static_cast<size_t>(n));
    return out;
}

bool terminated(const std::string &request, size_t at, size_t size) {
    return memchr(request.data() + at, '\0', size) != nullptr;
}

// The reply's srcFile, as far as the reply holds it, is the request's field
// as it came or with a suffix (and its NUL) after the name.
void check_src_file(const std::string &sent, const std::string &reply) {
    if (reply.size() <= kSrcAt) return;
    const size_t covered = std::min(reply.size() - kSrcAt, size_t{FETCH_SRC_FILE_LEN});
    const std::string was = sent.substr(kSrcAt, FETCH_SRC_FILE_LEN);
    const size_t len = strnlen(was.data(), FETCH_SRC_FILE_LEN);
    bool one = false;
    for (const std::string suffix : {"", ".sgn", ".enc.sgn"}) {
        std::string field = was;
        if (!suffix.empty()) {
            if (len + suffix.size() + 1 > FETCH_SRC_FILE_LEN) continue;
            field.replace(len, suffix.size() + 1, suffix + '\0');
        }
        one = one || reply.compare(kSrcAt, covered, field, 0, covered) == 0;
    }
    FUZZ_PROMISE(one);
}

bool request_status(int status, int secure) {
    switch (status) {
        case FETCH_OK:
        case FETCH_SEE_TEXT:      // the program failed
        case FETCH_NO_SUCH_USER:  // there is no program
        case FETCH_BAD_ARGS:      // a name without its NUL, or no room for the suffix
        case FETCH_NOT_IN_CTL:    // no usable server
        case FETCH_PLAIN_FOR_SECURE:
            return true;
        default:
            return secure != 0 && status > FETCH_VERIFY_BASE;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/etc", "/tmp", "/var", "/usr/sbin"});
    if (!fuzz::make_config_store()) return 1;
    fuzz::make_folders("/var/tmp");
    fuzz::make_folders("/var/run");
    int secd = bound_socket(SEC_SRVR_SOCK_PATH);
    requester = bound_socket(kRequester);
    if (secd < 0 || requester < 0) return 1;
    std::thread(serve_secd, secd).detach();

    using namespace fetchd;
    installSignalHandlers();
    requestSock = bound_socket(FETCHD_SOCK_PATH);
    request = new FetchRequest{};
    setProgName("tftpcl");
    secReq_initClient();
    return requestSock < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    // The world: bits 0-1 the look-up answer, 2-3 the verify answer, 4-5
    // the program, 6 one or two servers.
    const unsigned world = data[0];
    lookupAnswer = kLookupAnswers[world & 3];
    verifyAnswer = kVerifyAnswers[(world >> 2) & 3];
    place_tftp(((world >> 4) & 3) % 3);
    write_record((world & 0x40) ? 2 : 1);
    const std::string datagram(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (datagram.size() > 2 * kRequestSize) return 0;

    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    strcpy(to.sun_path, FETCHD_SOCK_PATH);
    if (sendto(requester, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to),
               sizeof to) < 0)
        return 0;
    const int asked = secdRequests.load();
    FUZZ_PROMISE(fetchd::receive_datagram());
    const size_t came = std::min(datagram.size(), kRequestSize);
    FUZZ_PROMISE(fetchd::lastSender.received == static_cast<ssize_t>(came));
    fetchd::serve_datagram();

    // What the daemon read: the bytes that came, zeros after them.
    std::string sent = datagram.substr(0, came);
    sent.resize(kRequestSize, '\0');
    const int32_t type = get32(sent, 0), wantReply = get32(sent, 4), secure = get32(sent, 16);
    std::vector<std::string> got = replies();
    if (type != TC_REQUEST && type != TC_SERVER) {
        FUZZ_PROMISE(got.empty());
        FUZZ_PROMISE(secdRequests.load() == asked);
        return 0;
    }
    FUZZ_PROMISE(got.size() == (wantReply != 0 ? 1u : 0u));
    if (got.empty()) return 0;
    const std::string &reply = got[0];
    FUZZ_PROMISE(reply.size() == came);
    std::string full = reply;
    full.resize(kRequestSize, '\0');
    const int status = get32(full, kStatusAt);

    // Type, flags, secure mode, priority and dstFile are sent back as they came.
    FUZZ_PROMISE(memcmp(full.data(), sent.data(), kStatusAt) == 0);
    FUZZ_PROMISE(memcmp(full.data() + 12, sent.data() + 12, kServerAddrAt - 12) == 0);
    FUZZ_PROMISE(memcmp(full.data() + kDstAt, sent.data() + kDstAt, kRequestSize - kDstAt) == 0);

    if (type == TC_SERVER) {
        FUZZ_PROMISE(memcmp(full.data() + kSrcAt, sent.data() + kSrcAt, kDstAt - kSrcAt) == 0);
        if (reply.size() < kSrcAt) return 0;
        const char *addr = full.data() + kServerAddrAt;
        FUZZ_PROMISE(terminated(full, kServerAddrAt, FETCH_SERVER_ADDR_LEN));
        const int32_t index = get32(sent, 12);
        if (index == 0 || index == 1) {
            FUZZ_PROMISE(status == FETCH_OK);
            in_addr a{fetchd::tftpList[index]};
            FUZZ_PROMISE(strcmp(addr, inet_ntoa(a)) == 0);
        } else {
            FUZZ_PROMISE(status == FETCH_NO_SERVER && strcmp(addr, "0.0.0.0") == 0);
        }
        return 0;
    }

    FUZZ_PROMISE(memcmp(full.data() + kServerAddrAt, sent.data() + kServerAddrAt,
                        FETCH_SERVER_ADDR_LEN) == 0);
    check_src_file(sent, reply);
    if (reply.size() < kStatusAt + 4) return 0;
    FUZZ_PROMISE(request_status(status, secure));
    if (!terminated(sent, kSrcAt, FETCH_SRC_FILE_LEN) ||
        !terminated(sent, kDstAt, FETCH_DST_FILE_LEN)) {
        FUZZ_PROMISE(status == FETCH_BAD_ARGS);
        FUZZ_PROMISE(secdRequests.load() == asked);
    }
    return 0;
}
