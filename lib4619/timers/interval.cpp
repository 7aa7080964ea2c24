// The process's one interval and the timer thread that serves it.
//
// The thread waits on msq_count with the interval's deadline (on the
// monotonic clock): a post arms it anew for gTMInterval, the deadline passing
// expires the due timers right there on the thread. No signal is involved,
// so routines and the expiry code may lock, log and allocate, and stopping
// the service stops this thread alone.
#include <errno.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "lib4619/common/pthread_lock.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/timers/app_timers.h"

extern "C" {
TimerControlBlock *TM_Created_Timers_List;
uint32_t TM_Total_Timers;
TM_ActiveNode *TM_Active_Timers_List;
int TM_Active_List_Busy;
uint32_t TM_Timer_Start;
uint32_t gTMInterval;
struct timeval gTMTimeVal;
sem_t msq_count;
pthread_t tm_thread_id;
pthread_mutex_t TM_Process_Protect_Mut = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t TM_Created_List_Protect_Mut = PTHREAD_MUTEX_INITIALIZER;
}

namespace {

constexpr long kMsPerSecond = 1000;
constexpr long kUsPerMs = 1000;
constexpr long kNsPerMs = 1000000;
constexpr long kNsPerSecond = 1000000000;

// Whether the thread runs, under thread_lock, which is never held together
// with the service's two mutexes. Each thread serves one generation and ends
// when TM_Remove starts the next, so a thread being stopped can never be
// taken for the one a later TM_Initialize starts.
std::mutex thread_lock;
bool thread_running = false;
std::atomic<unsigned> generation{0};

// Ready before any timer can be started, TM_Initialize or not.
__attribute__((constructor)) void init_semaphore() {
    sem_init(&msq_count, 0, 0);
}

timespec now_monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

timespec plus_ms(timespec t, uint32_t ms) {
    t.tv_sec += static_cast<time_t>(ms / kMsPerSecond);
    t.tv_nsec += static_cast<long>(ms % kMsPerSecond) * kNsPerMs;
    if (t.tv_nsec >= kNsPerSecond) {
        t.tv_nsec -= kNsPerSecond;
        ++t.tv_sec;
    }
    return t;
}

constexpr long kUsPerSecond = kMsPerSecond * kUsPerMs;

long us_between(const timespec &from, const timespec &to) {
    return static_cast<long>(to.tv_sec - from.tv_sec) * kUsPerSecond +
           (to.tv_nsec - from.tv_nsec) / 1000;
}

// Arms the interval for what was last requested, counted from base (now,
// unless the request came from an expiry pass); none when it is 0.
std::optional<timespec> arm(std::optional<timespec> base = std::nullopt) {
    l4619::PthreadLock lock(TM_Process_Protect_Mut);
    uint32_t ms = gTMInterval;
    setGSetITimer();
    if (ms == 0) return std::nullopt;
    if (!base) return plus_ms(now_monotonic(), ms);
    // The interval began at the expiry, a little before now: the clock
    // record says so too, so that the time left is reckoned from there.
    long lag = std::max(0L, us_between(*base, now_monotonic()));
    long usec = static_cast<long>(gTMTimeVal.tv_usec) - lag % kUsPerSecond;
    gTMTimeVal.tv_sec -= static_cast<time_t>(lag / kUsPerSecond);
    if (usec < 0) {
        usec += kUsPerSecond;
        --gTMTimeVal.tv_sec;
    }
    gTMTimeVal.tv_usec = static_cast<suseconds_t>(usec);
    return plus_ms(*base, ms);
}

void serve(unsigned mine) {
    std::optional<timespec> deadline;
    while (generation.load() == mine) {
        int rc = deadline ? sem_clockwait(&msq_count, CLOCK_MONOTONIC, &*deadline)
                          : sem_wait(&msq_count);
        if (generation.load() != mine) break;
        if (rc == 0) {
            deadline = arm();
        } else if (errno == ETIMEDOUT) {
            // A one-shot interval: it runs out once.
            timespec due = *deadline;
            deadline.reset();
            TM_Timer_Expiration(SIGALRM);
            // The pass asked for the next interval, which the list counts
            // from the expiry: arming it from now instead would make every
            // later timer late by this pass's delay, pass after pass.
            if (sem_trywait(&msq_count) == 0) deadline = arm(due);
        }
    }
}

void *thread_body(void *arg) {
    serve(static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg)));
    return nullptr;
}

}  // namespace

extern "C" {

int setGSetITimer(void) noexcept {
    return lib_getSystemClock(&gTMTimeVal);
}

uint32_t getRemainingTime(void) noexcept {
    if (gTMInterval == 0) return 0;
    timeval now{};
    lib_getSystemClock(&now);
    if (now.tv_sec < gTMTimeVal.tv_sec) return 0;
    long seconds = static_cast<long>(now.tv_sec - gTMTimeVal.tv_sec);
    long micros = static_cast<long>(now.tv_usec - gTMTimeVal.tv_usec);
    if (micros < 0) {
        // Borrow a second; with none to borrow no time has passed.
        if (seconds == 0) return gTMInterval;
        --seconds;
        micros += kMsPerSecond * kUsPerMs;
    }
    unsigned long elapsed = static_cast<unsigned long>(seconds) * kMsPerSecond +
                            static_cast<unsigned long>(micros / kUsPerMs);
    return elapsed < gTMInterval ? gTMInterval - static_cast<uint32_t>(elapsed) : 0;
}

uint32_t TM_Read_Timer(void) noexcept {
    return getRemainingTime();
}

int TM_Enable_Timer(uint32_t ms) noexcept {
    gTMInterval = ms;
    setGSetITimer();
    return sem_post(&msq_count);
}

int TM_Adjust_Timer(uint32_t ms) noexcept {
    if (ms < TM_Read_Timer()) return TM_Enable_Timer(ms);
    return static_cast<int>(ms);
}

void TM_System_Protect(void) noexcept {
    pthread_mutex_lock(&TM_Process_Protect_Mut);
}
void TM_System_Unprotect(void) noexcept {
    pthread_mutex_unlock(&TM_Process_Protect_Mut);
}

void TM_Timer_Expiration(int) noexcept {
    {
        // The clock is recorded under the lock, together with busy: a timer
        // started in between would read the record as an interval that has
        // only just begun and take no time off the head, though its
        // interval has run out, and go on the list ahead of timers due
        // before it.
        l4619::PthreadLock lock(TM_Process_Protect_Mut);
        setGSetITimer();
        TM_Active_List_Busy = 1;
        if (TM_ActiveNode *head = TM_Active_Timers_List)
            head->remaining =
                head->remaining > TM_Timer_Start ? head->remaining - TM_Timer_Start : 0;
    }
    for (;;) {
        TM_Routine routine = nullptr;
        uint32_t argument = 0;
        {
            l4619::PthreadLock lock(TM_Process_Protect_Mut);
            TM_ActiveNode *head = TM_Active_Timers_List;
            if (!head || head->remaining != 0) break;
            TimerControlBlock *timer = head->owner;
            timer->active = 0;
            ++timer->expirations;
            routine = timer->routine;
            argument = timer->argument;
            TM_Stop_Timer(head);
            if (timer->rescheduleTime != 0) {
                timer->active = 1;
                TM_Start_Timer(head, timer->rescheduleTime);
            }
        }
        if (routine) routine(argument);
    }
    l4619::PthreadLock lock(TM_Process_Protect_Mut);
    setGSetITimer();
    TM_Active_List_Busy = 0;
    if (TM_ActiveNode *head = TM_Active_Timers_List) {
        TM_Timer_Start = head->remaining;
        TM_Enable_Timer(head->remaining);
    }
}

void TM_MSQ_Read(void) noexcept {
    serve(generation.load());
}

int TM_Initialize(void) noexcept {
    std::lock_guard state(thread_lock);
    if (thread_running) return lib_getSystemClock(nullptr);
    uint32_t rearm = 0;
    {
        l4619::PthreadLock lock(TM_Process_Protect_Mut);
        TM_Active_List_Busy = 0;
        // Timers started before (or kept across a TM_Remove) go on: the
        // interval is armed for what is left of it, at least 1 ms.
        if (TM_Active_Timers_List) {
            rearm = std::max<uint32_t>(TM_Read_Timer(), 1);
        } else {
            gTMInterval = 0;
            setGSetITimer();
        }
    }
    void *mine = reinterpret_cast<void *>(static_cast<uintptr_t>(generation.load()));
    if (pthread_create(&tm_thread_id, nullptr, thread_body, mine) != 0)
        return lib_getSystemClock(nullptr);
    thread_running = true;
    if (rearm) {
        l4619::PthreadLock lock(TM_Process_Protect_Mut);
        TM_Enable_Timer(rearm);
    }
    return lib_getSystemClock(nullptr);
}

int TM_Remove(void) noexcept {
    std::unique_lock state(thread_lock);
    if (!thread_running) return ESRCH;
    ++generation;
    sem_post(&msq_count);
    thread_running = false;
    if (pthread_equal(pthread_self(), tm_thread_id)) {
        // A routine asked: the thread ends when the routine returns.
        pthread_detach(tm_thread_id);
        return 0;
    }
    pthread_t thread = tm_thread_id;
    state.unlock();
    pthread_join(thread, nullptr);
    return 0;
}

}  // extern "C"
