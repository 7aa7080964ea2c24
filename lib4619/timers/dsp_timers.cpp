// The process side of the DSP driver's timers.
//
// The timer thread stops when asked rather than by a signal 9 (which ends
// the whole process): KTM_exit marks the service as stopping and deletes the
// queue, which releases the thread's wait in the driver, and the thread ends
// without another request. Until a start-up has made the queue, registering
// waits only while that start-up is under way.
#include "lib4619/timers/dsp_timers.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
int dspTimerFd = 0;
int dspTimerQue = -1;
pthread_t ktm_threadId;
}

namespace {

// O_NONBLOCK | FASYNC: 0x2800 on the handset. Not inherited by programs the
// process runs.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_ASYNC | O_CLOEXEC;
constexpr useconds_t kStartPauseUs = 3000;
constexpr useconds_t kFailedRequestPauseUs = 10000;
constexpr int kNiceIncrement = -25;
constexpr auto kStopWait = std::chrono::seconds(1);

enum class State { kStopped, kStarting, kRunning, kStopping };

std::mutex state_lock;
std::condition_variable thread_ended;
State state = State::kStopped;
bool thread_alive = false;

State current() {
    std::lock_guard lock(state_lock);
    return state;
}

int queue_id() {
    return __atomic_load_n(&dspTimerQue, __ATOMIC_ACQUIRE);
}
void set_queue_id(int id) {
    __atomic_store_n(&dspTimerQue, id, __ATOMIC_RELEASE);
}

unsigned word(KtmWord w) {
    return static_cast<unsigned>(w);
}
template <typename F>
unsigned address(F *f) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(f));
}

void *thread_body(void *) {
    KTMTimerThread();
    return nullptr;
}

void mark_thread_ended() {
    std::lock_guard lock(state_lock);
    thread_alive = false;
    thread_ended.notify_all();
}

// The driver as a descriptor that is never 0, which the service reads as
// "not open".
int open_driver() {
    int fd = open(KTM_DEVICE, kOpenFlags);
    if (fd != 0) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    return moved;
}

}  // namespace

extern "C" {

int KTM_AddTimerQue(void) noexcept {
    KtmQueueRecord record{};
    int id = ioctl(dspTimerFd, KTM_REQ_ADD_QUEUE, &record);
    set_queue_id(id);
    syslog(LOG_INFO, "KTM_AddTimerQue ...%x \n", static_cast<unsigned>(id));
    return 0;
}

int KTM_DelTimerQue(void) noexcept {
    int id = queue_id();
    if (dspTimerFd != 0) {
        KtmQueueRecord record{};
        record.words[0] = static_cast<KtmWord>(id);
        ioctl(dspTimerFd, KTM_REQ_DEL_QUEUE, &record);
    }
    syslog(LOG_INFO, "KTM_DelTimerQue ...%x \n", static_cast<unsigned>(id));
    return 0;
}

int KTM_WaitTimer(void *) noexcept {
    KtmWaitRecord record{};
    int queue = queue_id();
    record.callback = static_cast<KtmWord>(queue);
    int result = ioctl(dspTimerFd, KTM_REQ_WAIT_TIMER, &record);
    // Released by KTM_exit: nothing to dispatch.
    if (current() == State::kStopping) return -1;
    if (result != queue) {
        syslog(LOG_WARNING, "KTM timedout: unsolistic timer id %x cbFunc: %x\n",
               word(record.timerId), word(record.callback));
        // A driver that refuses every wait must not make this thread spin.
        if (result < 0) usleep(kFailedRequestPauseUs);
        return -1;
    }
    if (record.events == KTM_EVENT_HANGUP) {
        syslog(LOG_NOTICE, "KTM exit at signal POLLHUP\n");
        exit(1);
    }
    auto callback = reinterpret_cast<KtmCallback>(record.callback);
    auto *timer = reinterpret_cast<KtmTimer *>(record.block);
    if (!callback || !timer) {
        syslog(LOG_WARNING, "NULL ktm %d or func_ptr %d\n", static_cast<int>(word(record.block)),
               static_cast<int>(word(record.callback)));
        return -1;
    }
    if (timer->trace)
        syslog(LOG_INFO, "KTM timedout: -%.79s- id %x cbFunc: %x\n", timer->name,
               static_cast<unsigned>(timer->timerId), word(record.callback));
    return callback(static_cast<int>(record.argument));
}

void KTMTimerThread(void) noexcept {
    KTM_AddTimerQue();
    {
        std::lock_guard lock(state_lock);
        if (queue_id() < 0) {
            // No queue, no expiries: registrations are refused from now on.
            if (state == State::kStarting) state = State::kStopped;
            thread_alive = false;
            thread_ended.notify_all();
            return;
        }
        if (state == State::kStarting) state = State::kRunning;
    }
    errno = 0;
    setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + kNiceIncrement);
    syslog(LOG_INFO, "KTM thread running, pid=%d, priority %d\n\r", getpid(),
           getpriority(PRIO_PROCESS, 0));
    while (current() == State::kRunning) KTM_WaitTimer(nullptr);
    mark_thread_ended();
}

int KTM_Init(void) noexcept {
    std::unique_lock lock(state_lock);
    if (state == State::kStarting || state == State::kRunning) return 0;
    if (thread_alive) return -1;  // the last one has not ended yet
    int fd = open_driver();
    if (fd < 0) return -1;
    dspTimerFd = fd;
    syslog(LOG_INFO, "KTM_init() dspTimerFd: %d", fd);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // FIFO in the attributes; the thread inherits its creator's scheduling,
    // so no privilege is needed to start it.
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    state = State::kStarting;
    thread_alive = true;
    int rc = pthread_create(&ktm_threadId, &attr, thread_body, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        state = State::kStopped;
        thread_alive = false;
        close(fd);
        dspTimerFd = 0;
        return -1;
    }
    lock.unlock();
    usleep(kStartPauseUs);
    return 0;
}

int KTM_exit(void) noexcept {
    std::unique_lock lock(state_lock);
    if (dspTimerFd == 0) return 0;
    state = State::kStopping;
    lock.unlock();
    KTM_DelTimerQue();
    lock.lock();
    // A callback that calls this runs on the timer thread itself, which
    // ends on its own once the callback returns.
    if (!pthread_equal(pthread_self(), ktm_threadId))
        thread_ended.wait_for(lock, kStopWait, [] { return !thread_alive; });
    close(dspTimerFd);
    dspTimerFd = 0;
    set_queue_id(-1);
    state = State::kStopped;
    return 0;
}

int KTM_AddTimer(KtmTimer *timer, const char *name, int driverWord1, int driverWord2,
                 KtmCallback callback, int driverWord3, unsigned char trace) noexcept {
    if (!timer || !callback) {
        syslog(LOG_WARNING, "addTimer: %s exit - no callback function defined or ktm %d\n",
               name ? name : "", static_cast<int>(address(timer)));
        return -1;
    }
    while (queue_id() < 0) {
        // Only a start-up under way makes the queue.
        if (current() != State::kStarting) return -1;
        syslog(LOG_WARNING, "addTimer waits KTM_Init() to complete\n");
        usleep(kStartPauseUs);
    }
    memset(timer->name, 0, sizeof timer->name);
    if (name) memcpy(timer->name, name, strnlen(name, sizeof timer->name - 1));
    int queue = queue_id();
    syslog(LOG_INFO, "addTimer to dsp driver qid %x cbFunction %x \n", static_cast<unsigned>(queue),
           address(callback));
    KtmAddRecord record{};
    record.blockOrId = reinterpret_cast<KtmWord>(timer);
    record.queue = static_cast<KtmWord>(queue);
    record.callback = reinterpret_cast<KtmWord>(callback);
    record.driverWord1 = static_cast<KtmWord>(driverWord1);
    record.driverWord2 = static_cast<KtmWord>(driverWord2);
    record.driverWord3 = static_cast<KtmWord>(driverWord3);
    int result = ioctl(dspTimerFd, KTM_REQ_ADD_TIMER, &record);
    timer->timerId = static_cast<int32_t>(record.blockOrId);
    timer->trace = trace;
    syslog(LOG_INFO, "addTimer -%s- to dsp driver, timer_id: %x \n", timer->name,
           static_cast<unsigned>(timer->timerId));
    return result;
}

int KTM_SetTimer(KtmTimer *timer, int oneShotTime, int secondTime, int enable) noexcept {
    if (!timer || dspTimerFd == 0) {
        syslog(LOG_WARNING, "No ktm %x or dspTimerFd %x \n", address(timer),
               static_cast<unsigned>(dspTimerFd));
        return -1;
    }
    KtmSetRecord record{};
    record.timerId = static_cast<KtmWord>(timer->timerId);
    record.oneShotTime = static_cast<KtmWord>(oneShotTime);
    record.secondTime = static_cast<KtmWord>(secondTime);
    record.enable = static_cast<KtmWord>(enable & 1);
    if (timer->trace)
        syslog(LOG_DEBUG, "KTM_SetTimer: timer_id: %x -%.79s- oneshot_time:%d %d en %d\n",
               static_cast<unsigned>(timer->timerId), timer->name, oneShotTime, secondTime, enable);
    return ioctl(dspTimerFd, KTM_REQ_SET_TIMER, &record);
}

int KTM_DelTimer(KtmTimer *timer) noexcept {
    if (!timer || dspTimerFd == 0) return -1;
    syslog(LOG_INFO, "delTimer to dsp driver, timer_id: %x: %.79s\n",
           static_cast<unsigned>(timer->timerId), timer->name);
    return ioctl(dspTimerFd, KTM_REQ_DEL_TIMER,
                 static_cast<unsigned long>(static_cast<uint32_t>(timer->timerId)));
}

}  // extern "C"
