// FIFO message transport. A sender opens the FIFO non-blocking for every
// message, so a send fails at once when nobody reads; a reader waits with
// poll (any descriptor number works) and assembles one whole frame.
#include "lib4619/store/fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

pthread_mutex_t fifo_wr_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr int kSendAttempts = 3;
constexpr long kRetryPauseNs = 2500 * 1000L;
// Once part of a frame is in the FIFO the rest must follow, or the reader
// would take the next frame's head for this one's payload: the remainder is
// given this long to find room.
constexpr int kRemainderPatienceMs = 1000;

class MutexLock {
public:
    explicit MutexLock(pthread_mutex_t &m) : m_(m) { pthread_mutex_lock(&m_); }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;
    ~MutexLock() { pthread_mutex_unlock(&m_); }

private:
    pthread_mutex_t &m_;
};

long long monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void pause_before_retry() {
    timespec ts{0, kRetryPauseNs};
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
}

// Drops n written bytes from the front of an iovec array.
void advance(iovec *&iov, int &iovcnt, size_t n) {
    while (iovcnt > 0 && n >= iov->iov_len) {
        n -= iov->iov_len;
        ++iov;
        --iovcnt;
    }
    if (iovcnt > 0) {
        iov->iov_base = static_cast<char *>(iov->iov_base) + n;
        iov->iov_len -= n;
    }
}

// A reader that goes away between the open and the write, or while the rest
// of a cut frame waits for room, makes the write raise SIGPIPE, whose default
// ends the process: a restarting event manager would take its publishers
// with it. The write's EPIPE says enough, so the signal is held back on this
// thread for the writes of one frame, and one that they raised is taken off
// again before the caller's mask comes back.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
        // A caller that holds SIGPIPE back itself keeps whatever is pending.
        active_ = !sigismember(&saved_, SIGPIPE);
    }
    PipeSignalHeld(const PipeSignalHeld &) = delete;
    PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;
    ~PipeSignalHeld() {
        if (!active_) return;
        int saved_errno = errno;
        if (raised_) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        errno = saved_errno;
    }
    ssize_t writev(int fd, const iovec *iov, int iovcnt) {
        ssize_t n = ::writev(fd, iov, iovcnt);
        if (n < 0 && errno == EPIPE) raised_ = true;
        return n;
    }

private:
    sigset_t pipe_, saved_;
    bool active_ = false;
    bool raised_ = false;
};

enum class Sent { kWhole, kNothing, kCut };

// Writes one frame with a gathered write, the whole of it in one call when
// the FIFO has room. Caller holds fifo_wr_mutex.
Sent write_frame(int fd, int type, int count, const int *words) {
    int32_t header[2] = {type, count};
    iovec parts[2] = {{header, sizeof header},
                      {const_cast<int *>(words), static_cast<size_t>(count) * 4}};
    iovec *iov = parts;
    int iovcnt = count > 0 ? 2 : 1;
    const size_t total = sizeof header + static_cast<size_t>(count) * 4;
    PipeSignalHeld quiet;

    ssize_t n = quiet.writev(fd, iov, iovcnt);
    if (n == static_cast<ssize_t>(total)) return Sent::kWhole;
    if (n <= 0) {
        syslog(LOG_ERR, "fifoSend err: len=%d %d %s\n", static_cast<int>(total),
               static_cast<int>(n), strerror(errno));
        return Sent::kNothing;
    }

    // A frame longer than the FIFO's free room went out in part: finish it.
    size_t left = total - static_cast<size_t>(n);
    advance(iov, iovcnt, static_cast<size_t>(n));
    long long deadline = monotonic_ms() + kRemainderPatienceMs;
    while (left > 0) {
        long long wait = deadline - monotonic_ms();
        pollfd p{fd, POLLOUT, 0};
        if (wait <= 0 || poll(&p, 1, static_cast<int>(wait)) < 0) {
            if (errno == EINTR && wait > 0) continue;
            break;
        }
        n = quiet.writev(fd, iov, iovcnt);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        left -= static_cast<size_t>(n);
        advance(iov, iovcnt, static_cast<size_t>(n));
    }
    if (left == 0) return Sent::kWhole;
    syslog(LOG_ERR, "fifoSend err: len=%d %d %s\n", static_cast<int>(left), static_cast<int>(n),
           strerror(errno));
    return Sent::kCut;
}

bool bad_count(int count, const int *words) {
    if (count < 0) return true;
    if (count > FIFO_MAX_WORDS) {
        syslog(LOG_ERR, "fifoSend err: count=%d\n", count);
        return true;
    }
    return count > 0 && !words;
}

Sent send_one(int fd, int type, int count, const int *words) {
    MutexLock lock(fifo_wr_mutex);
    return write_frame(fd, type, count, words);
}

enum class Wait { kReady, kTimeout, kFailed };

Wait wait_readable(int fd, int mode, const timeval *limit) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    if (mode == FIFO_READ_BLOCK) {
        rc = poll(&p, 1, -1);
    } else {
        // A fresh copy of the caller's limit for every wait.
        timespec ts{0, 0};
        if (limit && limit->tv_sec >= 0 && limit->tv_usec >= 0) {
            ts.tv_sec = limit->tv_sec + limit->tv_usec / 1000000;
            ts.tv_nsec = (limit->tv_usec % 1000000) * 1000;
        }
        rc = ppoll(&p, 1, &ts, nullptr);
    }
    if (rc > 0 && (p.revents & POLLNVAL)) {
        errno = EBADF;
        rc = -1;
    }
    if (rc < 0) {
        syslog(LOG_ERR, "fifoRead select Error code: %d\n", rc);
        return Wait::kFailed;
    }
    return rc == 0 ? Wait::kTimeout : Wait::kReady;
}

int timeout_result(int mode) { return mode == FIFO_READ_TIMED ? -8 : -6; }

// Reads exactly want bytes into buf, waiting as the mode says before each
// piece. 0, or the read's error result.
int fill(int fd, unsigned char *buf, size_t want, int mode, const timeval *limit) {
    size_t got = 0;
    // A blocking read needs no wait first: data or end of file ends it.
    bool wait_first = mode != FIFO_READ_BLOCK;
    while (got < want) {
        if (wait_first) {
            Wait w = wait_readable(fd, mode, limit);
            if (w == Wait::kFailed) return -1;
            if (w == Wait::kTimeout) return timeout_result(mode);
        }
        ssize_t n = read(fd, buf + got, want - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            wait_first = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            // A signal ended the wait, as it ends a waiting poll.
            syslog(LOG_ERR, "fifoRead select Error code: %d\n", -1);
            return -1;
        }
        perror("read data error");
        return -6;
    }
    return 0;
}

}  // namespace

extern "C" {

int fifoSend(int fd, int type, int count, const int *words, int /*extra*/) noexcept {
    if (bad_count(count, words)) return -1;
    return send_one(fd, type, count, words) == Sent::kWhole ? 0 : -2;
}

int fifoNameSend(const char *path, int type, int count, const int *words, int /*extra*/) noexcept {
    if (!path) return -1;
    int fd = open(path, O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        syslog(LOG_ERR, "open \"%s\" err:%s\n", path, strerror(errno));
        return -1;
    }
    int result = -1;
    if (!bad_count(count, words)) {
        // Only a frame of which nothing went out may be sent again: a resent
        // head after a cut one would corrupt every later message.
        for (int attempt = 1;; ++attempt) {
            Sent sent = send_one(fd, type, count, words);
            result = sent == Sent::kWhole ? 0 : -2;
            if (sent != Sent::kNothing || attempt == kSendAttempts) break;
            pause_before_retry();
        }
    }
    if (close(fd) < 0) {
        syslog(LOG_ERR, "close[%d] err:%s\n", fd, strerror(errno));
        return -1;
    }
    return result;
}

int fifoTimedRead(int fd, FifoMessage **msg, int mode, const struct timeval *limit) noexcept {
    if (!msg) return -1;
    *msg = nullptr;
    int32_t header[2];
    int rc = fill(fd, reinterpret_cast<unsigned char *>(header), sizeof header, mode, limit);
    if (rc != 0) return rc;

    int32_t count = header[1];
    if (count < 0 || count > FIFO_MAX_WORDS) {
        // Refused before anything is allocated for it.
        syslog(LOG_ERR, "read_que_agrc_error:%d\n", count);
        return -5;
    }
    size_t payload = static_cast<size_t>(count) * 4;
    auto *m = static_cast<FifoMessage *>(calloc(1, payload + 9));
    if (!m) {
        syslog(LOG_ERR, "fifoRead: no memory for %d words\n", count);
        return -6;
    }
    m->type = header[0];
    m->count = count;
    *msg = m;
    if (count == 0) return 0;
    return fill(fd, reinterpret_cast<unsigned char *>(m->words), payload, mode, limit);
}

int fifoRead(int fd, FifoMessage **msg, int mode) noexcept {
    const timeval none{0, 0};
    return fifoTimedRead(fd, msg, mode, &none);
}

void evqMsgFree(FifoMessage *msg) noexcept { free(msg); }

int fifoCreate(const char *path) noexcept {
    if (!path || !*path) {
        perror("name error");
        return -1;
    }
    unlink(path);
    // The mode is set on the FIFO itself rather than by clearing the
    // process's umask, which would leave every later file it makes writable
    // by all.
    if (mkfifo(path, 0777) < 0) {
        perror("mkfifo error");
        return -1;
    }
    // A program this process starts must not inherit the reading end: it
    // would keep the FIFO open for senders after this reader has gone.
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror("open error");
        return fd;
    }
    if (fchmod(fd, 0777) < 0) {
        perror("mkfifo error");
        close(fd);
        return -1;
    }
    return fd;
}

int fifoClose(int fd) noexcept { return close(fd); }

int fifoDelete(const char *path) noexcept {
    if (!path) return -1;
    return unlink(path);
}

}  // extern "C"
