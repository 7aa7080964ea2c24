// Fuzz target: what the configuration manager answers on a process's
// connection, read by the requests that wait for a reply (import, export and
// resets) and by the notices that do not. Whatever the bytes, each request
// goes out as one whole frame of its type, its texts cut and terminated in
// their halves; a reply is taken 12 bytes at a time: type 7 gives its result
// (-1 ends the connection), another type counts as success, a short or
// missing reply ends the connection. Nothing is read past what was asked.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "lib4619/config/cfgmgr_client.h"
#include "lib4619/config/requests.h"

namespace {

int peer = -1;

// The frame the request wrote, read from the manager's end.
struct Frame {
    int32_t type = 0;
    int32_t len = 0;
    uint8_t payload[CFGMGR_MAX_PAYLOAD] = {};
    ssize_t bytes = 0;
};

Frame take_frame() {
    Frame f;
    uint8_t buf[8 + CFGMGR_MAX_PAYLOAD + 1];
    f.bytes = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
    if (f.bytes >= 8) {
        memcpy(&f.type, buf, 4);
        memcpy(&f.len, buf + 4, 4);
        memcpy(f.payload, buf + 8, static_cast<size_t>(f.bytes) - 8);
    }
    return f;
}

// A text half of a file request: the caller's first 127 characters, then
// zeros to the end of the half.
void check_half(const uint8_t *half, const std::string &text) {
    size_t n = strnlen(text.c_str(), 127);
    FUZZ_PROMISE(memcmp(half, text.c_str(), n) == 0);
    for (size_t i = n; i < 128; ++i) FUZZ_PROMISE(half[i] == 0);
}

}  // namespace

// A request made without a connection would connect to the manager's path
// under /var: in the world's own /var there is none.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/var"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    peer = sv[1];
    cfgmgr_sock = sv[0];

    std::string replies = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 4096));
    if (!replies.empty() &&
        write(peer, replies.data(), replies.size()) != static_cast<ssize_t>(replies.size())) {
        close(sv[0]);
        close(sv[1]);
        cfgmgr_sock = -1;
        return 0;
    }
    shutdown(peer, SHUT_WR);

    size_t taken = 0;  // reply bytes read so far
    // The requests stop once the connection is gone: the next one would
    // connect to the manager's real path.
    while (cfgmgr_sock >= 0 && in.remaining_bytes() > 0) {
        const int kind = in.ConsumeIntegralInRange(0, 6);
        std::string path = in.ConsumeRandomLengthString(300);
        std::string text = in.ConsumeRandomLengthString(300);
        int rc = 0;
        int32_t want_type = 0;
        bool waits = true;
        switch (kind) {
            case 0:
                rc = importPhoneConfig(path.c_str(), text.c_str()), want_type = 4;
                break;
            case 1:
                rc = exportPhoneConfig(path.c_str(), text.c_str()), want_type = 3;
                break;
            case 2:
                rc = importXMLPhoneConfig(path.c_str()), want_type = 9;
                break;
            case 3:
                rc = exportXMLPhoneConfig(path.c_str()), want_type = 8;
                break;
            case 4:
                rc = setNetworkConfigDefaults(), want_type = 5;
                break;
            case 5:
                rc = setUserConfigDefaults(), want_type = 5;
                break;
            default:
                rc = send_event_cfgmgr2(1, static_cast<int>(path.size()), 7), want_type = 1;
                waits = false;
                break;
        }

        Frame f = take_frame();
        FUZZ_PROMISE(f.type == want_type && f.bytes == 8 + f.len);
        if (want_type == 3 || want_type == 4) {
            FUZZ_PROMISE(f.len == 256);
            check_half(f.payload, text);
            check_half(f.payload + 128, path);
        } else if (want_type == 8 || want_type == 9) {
            FUZZ_PROMISE(f.len == 256);
            check_half(f.payload, "");
            check_half(f.payload + 128, path);
        }
        if (!waits) {
            FUZZ_PROMISE(rc == 0 && cfgmgr_sock >= 0);
            continue;
        }

        // What the reply says, from the bytes the manager sent.
        const size_t left = replies.size() - taken;
        if (left < sizeof(CfgMgrReply)) {
            FUZZ_PROMISE(rc == 0 && cfgmgr_sock == -1);
            break;
        }
        CfgMgrReply reply;
        memcpy(&reply, replies.data() + taken, sizeof reply);
        taken += sizeof reply;
        const int result = reply.type == CFGMGR_MSG_REPLY ? reply.result : 0;
        FUZZ_PROMISE(rc == (result == 0 ? 1 : 0));
        FUZZ_PROMISE((cfgmgr_sock == -1) == (result == -1));
    }
    if (cfgmgr_sock >= 0) close(cfgmgr_sock);
    cfgmgr_sock = -1;
    close(peer);
    return 0;
}
