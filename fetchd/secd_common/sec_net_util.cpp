// Switches and queries a socket's blocking mode, and checks or converts host address text. The
// mode functions share read_flags, which traces its own failures under the calling function's
// name, so they just return. The two resolver functions answer from static buffers: a result lasts
// until the next call of the same function, and failure gives an empty string, not null.
#define SEC_TRACE_FILE "secd_common/sec_net_util.c"

#include "fetchd/secd_common/sec_net_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "fetchd/secd_common/sec_trace.h"

namespace {

// The flags of fd, or -1 after the helper's EROR line.
int read_flags(int fd, const char *function) {
    if (fd < 0) {
        setTraceContext(TRACE_EROR, SEC_TRACE_FILE, __LINE__, function);
        traceMsg("invalid sock %d", fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        setTraceContext(TRACE_EROR, SEC_TRACE_FILE, __LINE__, function);
        traceMsg("fcntl() F_GETFL failed on sock %d", fd);
    }
    return flags;
}

int set_nonblocking(int fd, bool nonblocking, const char *function) {
    int flags = read_flags(fd, function);
    if (flags < 0) return 1;
    // F_SETFL replaces the whole set of status flags, so the others are carried over and just
    // O_NONBLOCK changes.
    flags = nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (fcntl(fd, F_SETFL, flags) == 0) return 0;
    setTraceContext(TRACE_EROR, SEC_TRACE_FILE, __LINE__, function);
    if (nonblocking)
        traceMsg("failed to set non-blocking on sock %d", fd);
    else
        traceMsg("failed to set blocking on sock %d", fd);
    return 1;
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

extern "C" {

int isBlocking(int fd) noexcept {
    int flags = read_flags(fd, __func__);
    // A failed read also gives 0, so 0 alone does not prove the socket is non-blocking.
    if (flags < 0) return 0;
    return (flags & O_NONBLOCK) ? 0 : 1;
}

int setBlocking(int fd) noexcept {
    return set_nonblocking(fd, false, __func__);
}

int setNonBlocking(int fd) noexcept {
    return set_nonblocking(fd, true, __func__);
}

int containsSlash(const char *text) noexcept {
    return text && strchr(text, '/') ? 1 : 0;
}

int isDottedQuad(const char *text) noexcept {
    if (!text) return 0;
    constexpr size_t kExamined = 16;
    size_t len = strnlen(text, kExamined);
    int dots = 0, digits = 0, value = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            // Tested after each digit, so value never grows past 2559 and cannot overflow.
            if (value > 255) return 0;
            ++digits;
        } else if (c == '.') {
            // Refuses an empty part, as in "1..2.3", and a fourth dot.
            if (digits == 0 || ++dots > 3) return 0;
            digits = 0;
            value = 0;
        } else {
            return 0;
        }
    }
    // No dot follows the last part, so it is checked here: "10.0.0." ends with no digits and
    // fails.
    return dots == 3 && digits > 0 ? 1 : 0;
}

const char *hostToAddrText(const char *name) noexcept {
    static char text[32];
    text[0] = '\0';
    if (!name) return text;
    const hostent *host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list[0])
        return text;
    if (!inet_ntop(AF_INET, host->h_addr_list[0], text, sizeof text)) text[0] = '\0';
    return text;
}

const char *addrToHostName(const char *dotted) noexcept {
    static char name[64];
    name[0] = '\0';
    in_addr addr{};
    // inet_aton also takes short forms such as "10.1", which isDottedQuad refuses.
    if (!dotted || inet_aton(dotted, &addr) == 0) return name;
    const hostent *host = gethostbyaddr(&addr, sizeof addr, AF_INET);
    if (!host || !host->h_name) return name;
    // Leading characters that are not letters are dropped: "12-phone" gives "phone", and a name
    // without letters gives an empty string.
    const char *from = host->h_name;
    while (*from && !is_letter(*from)) ++from;
    snprintf(name, sizeof name, "%s", from);
    return name;
}

}  // extern "C"
