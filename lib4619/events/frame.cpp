#include "lib4619/events/frame.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace l4619::events {

namespace {

constexpr size_t kHeader = offsetof(EvMgrEvent, words);

// Fills size bytes, in as many pieces as the socket gives.
bool read_full(int fd, void *buf, size_t size, Received &r) {
    auto *p = static_cast<char *>(buf);
    while (size > 0) {
        ssize_t n = recv(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            r.result = n;
            r.error = n == 0 ? 0 : errno;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Received receive_frame(int fd, EvMgrEvent **event) noexcept {
    Received r;
    *event = nullptr;
    int32_t header[2];
    if (!read_full(fd, header, sizeof header, r)) {
        r.status = Received::kHeaderFailed;
        return r;
    }
    int32_t count = header[1];
    if (count < 0 || count > FIFO_MAX_WORDS) {
        r.status = Received::kBadCount;
        r.count = count;
        return r;
    }
    size_t payload = 4 * static_cast<size_t>(count);
    auto *ev = static_cast<EvMgrEvent *>(calloc(1, kHeader + payload + 1));
    if (!ev) {
        // The frame cannot be taken off the stream: the connection is lost
        // as with a failed read.
        r.status = Received::kHeaderFailed;
        r.result = -1;
        r.error = ENOMEM;
        return r;
    }
    ev->type = header[0];
    ev->count = count;
    *event = ev;
    if (payload > 0 && !read_full(fd, ev->words, payload, r)) r.status = Received::kBodyFailed;
    return r;
}

void report(const Received &r) noexcept {
    if (r.status == Received::kOk) return;
    if (r.status == Received::kBadCount)
        printf("read_que_agrc_error:%d\n", r.count);
    else
        printf("read data error: %s %d\n", strerror(r.error), static_cast<int>(r.result));
    // At once: a daemon's output is a file, and the process may go on for
    // long (or end with _exit) before anything else flushes it.
    fflush(stdout);
}

}  // namespace l4619::events
