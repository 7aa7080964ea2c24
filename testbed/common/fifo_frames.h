// Reading FifoMessage frames as a stand-in of a FIFO's reader does: the FIFO
// made and held open read-write, and whole frames cut off what has arrived.
// Written from the framing alone (32-bit type, 32-bit count, count words,
// little-endian); header-only, so the stand-ins link nothing of the test
// library or of the library under test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace testbed::frames {

inline constexpr size_t kHeader = 8;
// What a FIFO holds at its largest: no frame is longer.
inline constexpr int64_t kMaxWords = (1024 * 1024 - static_cast<int64_t>(kHeader)) / 4;

inline int32_t le32(const char *p) {
    auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<int32_t>(static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
                                static_cast<uint32_t>(u[2]) << 16 |
                                static_cast<uint32_t>(u[3]) << 24);
}

// Makes path a new FIFO that anyone may write and opens it read-write, so it
// never reports end-of-file between senders: the descriptor, or -1 with the
// reason on standard error.
inline int open_reading_fifo(const std::string &path, const char *who) {
    unlink(path.c_str());
    mode_t old = umask(0);
    int rc = mkfifo(path.c_str(), 0666);
    umask(old);
    if (rc < 0) {
        fprintf(stderr, "%s: mkfifo %s: %s\n", who, path.c_str(), strerror(errno));
        return -1;
    }
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// One frame as it came: its header's values and all its bytes.
struct Frame {
    int32_t type;
    int32_t count;
    std::string_view bytes;
    int32_t word(int32_t i) const { return le32(bytes.data() + kHeader + 4 * i); }
};

// Hands each whole frame at the front of pending to on_frame and removes
// it. A header no frame can have (count negative or over kMaxWords) goes to
// on_bad with everything pending, which is dropped: the stream cannot be
// followed past it.
template <typename OnFrame, typename OnBad>
void split(std::string &pending, OnFrame on_frame, OnBad on_bad) {
    while (pending.size() >= kHeader) {
        int32_t type = le32(pending.data());
        int32_t count = le32(pending.data() + 4);
        if (count < 0 || count > kMaxWords) {
            on_bad(Frame{type, count, pending});
            pending.clear();
            return;
        }
        size_t size = kHeader + 4 * static_cast<size_t>(count);
        if (pending.size() < size) return;
        on_frame(Frame{type, count, std::string_view(pending).substr(0, size)});
        pending.erase(0, size);
    }
}

// Reads what fd holds into pending and splits it as above.
template <typename OnFrame, typename OnBad>
void drain(int fd, std::string &pending, OnFrame on_frame, OnBad on_bad) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buf, static_cast<size_t>(n));
        split(pending, on_frame, on_bad);
    }
}

}  // namespace testbed::frames
