// Sleeps, tasks, memory and logging as the ported real-time code expects.
#include "lib4619/device/porting.h"

#include <syslog.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Sleeps the whole of ts: a signal only interrupts, it never shortens.
int sleep_fully(timespec ts) {
    // nanosleep writes the time left back into ts, so a retry after a signal waits only for the
    // remainder.
    while (nanosleep(&ts, &ts) < 0) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

pthread_t spawn(const char *name, void *(*entry)(void *), void *argument) {
    pthread_t thread{};
    if (!entry) return 0;
    int rc = pthread_create(&thread, nullptr, entry, argument);
    if (rc != 0) {
        // pthread_create returns its error code instead of reporting it through errno, and %m
        // prints errno, so the code is copied there first.
        errno = rc;
        syslog(LOG_WARNING, "SpawnTask(%s) failed : %m \n", name ? name : "");
        return 0;
    }
    return thread;
}

}  // namespace

extern "C" {

int NU_Sleep(int ticks) noexcept {
    // 256 ticks become 2 s and 56 * 10 * 1000000 = 560000000 ns; the split keeps the nanoseconds
    // below the full second that nanosleep rejects. Zero or negative ticks return at once.
    if (ticks > 0) sleep_fully(timespec{ticks / 100, (ticks % 100) * 10 * 1000000L});
    return 0;
}

int NU_Sleep_Usec(int microseconds) noexcept {
    if (microseconds < 0) return -1;
    // 2500000 becomes 2 s and 500000 * 1000 = 500000000 ns.
    return sleep_fully(timespec{microseconds / 1000000, (microseconds % 1000000) * 1000L});
}

pthread_t SpawnTask(const char *name, void *(*entry)(void *), int, int, int) noexcept {
    return spawn(name, entry, nullptr);
}

pthread_t SpawnTaskEx(const char *name, void *(*entry)(void *), int, int, int, int,
                      void *argument) noexcept {
    return spawn(name, entry, argument);
}

void WatchdogStop(void) noexcept {
    nprintf("### watchdogstop\n");
    exit(-1);
}

// A negative size would turn into a huge size_t, so it is refused before the cast. The memory goes
// back through NuFree or DMC_Deallocate_Memory, which both call free.
void *NuMalloc(int size) noexcept { return size < 0 ? nullptr : malloc(static_cast<size_t>(size)); }
void *NuCalloc(int size) noexcept { return NuMalloc(size); }
void NuFree(void *p) noexcept { free(p); }
void DMC_Deallocate_Memory(void *p) noexcept { free(p); }

void nprintf(const char *format, ...) noexcept {
    if (!format) return;
    char text[512];
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The caller's format, checked at its call site through the attribute.
    vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
    va_end(args);
    // The finished text is passed as an argument, so a percent sign in it is not taken for a new
    // conversion.
    syslog(LOG_INFO, "%s", text);
}

int cksum_n(const unsigned char *data, int length) noexcept {
    if (!data || length <= 0) return 0;
    unsigned sum = 0;  // wraps rather than overflowing on a huge length
    // Bytes 0xFF and 0x02 add up to 257: the sum is not cut to a byte.
    for (int i = 0; i < length; ++i) sum += data[i];
    return static_cast<int>(sum);
}

const char *userValueGetPtr(void) noexcept { return "0"; }

void LD_reInit(void) noexcept {}
void LD_ringSplash(void) noexcept {}
void LD_logStatusMsg(void) noexcept {}
void NU_Relinquish(void) noexcept {}
void dcNeedColdStart(void) noexcept {}
void LED_on(void) noexcept {}
void LED_off(void) noexcept {}

}  // extern "C"
