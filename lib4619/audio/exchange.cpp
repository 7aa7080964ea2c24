// Requests that wait for their answer. The audio server answers on the reply
// queue a request names, with no request id and any message type, so this
// side keeps the matching sound by having one exchange at a time per reply
// queue: mutexAudRsp orders the threads of this process, a lock on the reply
// key file the processes that share the queue (those of the same name), and
// whatever still sits on the queue before a request goes out is dropped as a
// leftover of an earlier exchange.
#include <fcntl.h>
#include <pthread.h>
#include <sys/msg.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "lib4619/audio/audio_internal.h"

extern "C" {
int g_AudEventRspQueue = -1;
L4619_API pthread_mutex_t mutexAudRsp = PTHREAD_MUTEX_INITIALIZER;
}

namespace {

using namespace l4619::audio;

// An answer as it comes off the queue: the type word (a long), then the text.
// Allocated for the real size of the type word, whatever the ABI.
class AnswerBuffer {
  public:
    explicit AnswerBuffer(size_t room)
        : room_(room), bytes_(static_cast<unsigned char *>(calloc(1, sizeof(long) + room))) {}
    explicit operator bool() const { return bytes_ != nullptr; }
    void *message() const { return bytes_.get(); }
    unsigned char *text() const { return bytes_.get() + sizeof(long); }
    size_t room() const { return room_; }
    void clear() { memset(bytes_.get(), 0, sizeof(long) + room_); }

  private:
    struct Free {
        void operator()(unsigned char *p) const { free(p); }
    };
    size_t room_;
    std::unique_ptr<unsigned char[], Free> bytes_;
};

// The reply queue is made once per process; its key file stays open, since
// its lock is what orders the exchanges of all processes of this name.
std::mutex reply_setup;
int reply_key_fd = -1;

bool make_reply_queue() {
    std::lock_guard<std::mutex> hold(reply_setup);
    if (load_id(&g_AudEventRspQueue) != -1) return true;
    ProcessName process;
    if (!read_process_name(process)) return false;
    syslog(LOG_INFO, "Module Name: %s\n", process.cmdline_path);
    char path[sizeof AUD_REPLY_QUEUE_KEY_PREFIX + sizeof process.name];
    snprintf(path, sizeof path, "%s%s", AUD_REPLY_QUEUE_KEY_PREFIX, process.name);
    syslog(LOG_INFO, "AUD RSP Q Name %s\n", path);
    l4619::UniqueFd key_file = open_key_file(path);
    if (!key_file) return false;
    key_t key = queue_key(path);
    if (key == -1) return false;
    syslog(LOG_INFO, "AudioRspQueue_Init() msgKey = ftok(): %x", static_cast<unsigned>(key));
    int id = get_queue(key);
    if (id == -1) return false;
    syslog(LOG_INFO, "g_AudEventRspQueue -  msgGet qid = : %x \n", static_cast<unsigned>(id));
    reply_key_fd = key_file.release();
    store_id(&g_AudEventRspQueue, id);
    return true;
}

bool lock_key_file(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    while (fcntl(reply_key_fd, F_SETLKW, &range) == -1)
        if (errno != EINTR) return false;
    return true;
}

// One exchange's hold: this process's threads first, then the processes
// sharing the reply queue.
class ExchangeHold {
  public:
    ExchangeHold() {
        pthread_mutex_lock(&mutexAudRsp);
        file_locked_ = lock_key_file(F_WRLCK);
        if (!file_locked_)
            syslog(LOG_WARNING, "AudEventRspQueue - no lock on the reply queue: errno %d\n", errno);
    }
    ExchangeHold(const ExchangeHold &) = delete;
    ExchangeHold &operator=(const ExchangeHold &) = delete;
    ~ExchangeHold() {
        if (file_locked_) lock_key_file(F_UNLCK);
        pthread_mutex_unlock(&mutexAudRsp);
    }

  private:
    bool file_locked_ = false;
};

// The exchange that is blocked receiving, for abandon_exchange.
std::mutex wait_state;
int waiting_queue = -1;
bool abandoned = false;
// What abandon_exchange puts on the reply queue to wake the receive; its
// type and (empty) text do not matter, the flag above does.
constexpr long kWakeType = 1;

// Drops what an earlier exchange left on the queue: an answer that came after
// its waiter had given up, a second answer to one request, a wake message.
// Everything the queue holds before the request goes out is such a leftover,
// however many there are; what comes in meanwhile is not counted, so a
// process that keeps filling the queue cannot hold us here.
void drop_stale_answers(int qid, AnswerBuffer &buf) {
    msqid_ds state{};
    if (msgctl(qid, IPC_STAT, &state) != 0) return;
    for (msgqnum_t i = 0; i < state.msg_qnum; ++i) {
        ssize_t n = msgrcv(qid, buf.message(), buf.room(), 0, IPC_NOWAIT | MSG_NOERROR);
        if (n < 0) return;
        syslog(LOG_WARNING, "AudEventRspQueue - dropped a stale answer of %d bytes\n",
               static_cast<int>(n));
    }
}

// Waits, without a time limit, for one answer. A signal does not end the
// wait (System V receives are never restarted by the kernel), an abandon
// does: -1 with ECANCELED.
ssize_t receive_answer(int qid, AnswerBuffer &buf) {
    {
        std::lock_guard<std::mutex> hold(wait_state);
        waiting_queue = qid;
        abandoned = false;
    }
    buf.clear();
    ssize_t n;
    int err = 0;
    for (;;) {
        n = msgrcv(qid, buf.message(), buf.room(), 0, MSG_NOERROR);
        if (n >= 0) break;
        err = errno;
        if (err != EINTR) break;
        std::lock_guard<std::mutex> hold(wait_state);
        if (abandoned) break;
    }
    std::lock_guard<std::mutex> hold(wait_state);
    waiting_queue = -1;
    if (abandoned) {
        abandoned = false;
        errno = ECANCELED;
        return -1;
    }
    errno = err;
    return n;
}

// Addresses are logged as their low 32 bits, as on the handset.
unsigned low32(const void *p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// How long rcvAudioEventRspQueue waits for an answer.
constexpr long kReceiveLimitNs = 100L * 1000 * 1000;

timespec after(clockid_t clock, long ns) {
    timespec t{};
    clock_gettime(clock, &t);
    t.tv_nsec += ns;
    t.tv_sec += t.tv_nsec / 1000000000;
    t.tv_nsec %= 1000000000;
    return t;
}

bool passed(const timespec &until) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > until.tv_sec ||
           (now.tv_sec == until.tv_sec && now.tv_nsec >= until.tv_nsec);
}

int payload_length(int count) {
    long long bytes = 4LL * count + 8;
    return bytes > INT_MAX ? INT_MAX : bytes < INT_MIN ? INT_MIN : static_cast<int>(bytes);
}

}  // namespace

namespace l4619::audio {

void abandon_exchange() {
    std::lock_guard<std::mutex> hold(wait_state);
    if (waiting_queue == -1) return;
    abandoned = true;
    struct {
        long mtype;
    } wake{kWakeType};
    msgsnd(waiting_queue, &wake, 0, IPC_NOWAIT);
    syslog(LOG_NOTICE, "AudEventRspQueue - waiting for the answer abandoned\n");
}

}  // namespace l4619::audio

extern "C" {

L4619_API int sendAudioEventMsgQueueWithRsp(int event, int count, int *words, int replyLength,
                                            void *reply) noexcept {
    if (!words) return -1;
    // The transport cuts what is too long and refuses a negative length.
    const int length = payload_length(count);
    if (reply && !make_reply_queue()) return -1;
    if (!reply || replyLength == 0) return sendAudioEventMsgQueue(event, length, words);
    if (replyLength < 0) {
        syslog(LOG_ERR, "AudEventRspQueue - bad answer length %d\n", replyLength);
        return -1;
    }

    // One byte more than asked for shows an answer that was longer.
    AnswerBuffer buf(static_cast<size_t>(replyLength) + 1);
    if (!buf) {
        syslog(LOG_ERR, "AUD Rsp queue malloc failed \n");
        return -1;
    }
    const int qid = load_id(&g_AudEventRspQueue);
    words[0] = replyLength;
    words[1] = qid;

    ExchangeHold hold;
    drop_stale_answers(qid, buf);
    int sent = sendAudioEventMsgQueue(event, length, words);
    if (sent != 0) return sent;
    ssize_t n = receive_answer(qid, buf);
    int err = errno;
    syslog(LOG_NOTICE, "AudEventRspQueue -  msgrcv qid : 0x%x, buf 0x%x, size %d rv %d\n",
           static_cast<unsigned>(qid), low32(reply), replyLength, static_cast<int>(n));
    if (n < 0) {
        syslog(LOG_WARNING,
               "AudEventRspQueue failed -  msgrcv qid : 0x%x, buf 0x%x, size %d errno %d\n",
               static_cast<unsigned>(qid), low32(reply), replyLength, err);
        return -1;
    }
    if (n > replyLength)
        syslog(LOG_WARNING, "AudEventRspQueue - answer longer than %d bytes cut\n", replyLength);
    memcpy(reply, buf.text(), static_cast<size_t>(replyLength));
    return n > replyLength ? replyLength : static_cast<int>(n);
}

L4619_API int rcvAudioEventRspQueue(int *words) noexcept {
    const int qid = load_id(&g_AudEventRspQueue);
    if (!words || qid == -1) {
        syslog(LOG_ERR, "rcvAudioEventRspQueue read ERROR\n");
        return -1;
    }
    // The mutex's wait needs the wall clock; the polling below keeps to the
    // monotonic one.
    const timespec lock_deadline = after(CLOCK_REALTIME, kReceiveLimitNs);
    const timespec until = after(CLOCK_MONOTONIC, kReceiveLimitNs);
    // Not while an exchange of this process waits: the answer is its.
    if (pthread_mutex_timedlock(&mutexAudRsp, &lock_deadline) != 0) {
        syslog(LOG_ERR, "rcvAudioEventRspQueue timed out \n");
        return -8;
    }
    // Out of the queue whatever came first, at most the longest text.
    AnswerBuffer buf(AUD_MSG_MAX_TEXT);
    int result = -8;
    while (buf) {
        ssize_t n = msgrcv(qid, buf.message(), buf.room(), 0, IPC_NOWAIT | MSG_NOERROR);
        if (n >= 0) {
            memset(words, 0, (static_cast<size_t>(n) + 3) / 4 * 4);
            memcpy(words, buf.text(), static_cast<size_t>(n));
            result = 0;
            break;
        }
        if (errno != ENOMSG && errno != EINTR) {
            result = -1;
            break;
        }
        if (passed(until)) break;
        usleep(1000);
    }
    if (!buf) result = -1;
    pthread_mutex_unlock(&mutexAudRsp);
    if (result == 0)
        syslog(LOG_INFO, "rcvAudioEventRspQueue result ready\n");
    else if (result == -8)
        syslog(LOG_ERR, "rcvAudioEventRspQueue timed out \n");
    else
        syslog(LOG_ERR, "rcvAudioEventRspQueue read ERROR\n");
    return result;
}

}  // extern "C"
