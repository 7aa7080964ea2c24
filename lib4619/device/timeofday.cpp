// Clocks and time of day. The kernel entry stays open for the life of the
// process once it has been opened; until then every call tries again.
#include "lib4619/device/timeofday.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "lib4619/common/replace_file.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/device/porting.h"

namespace {

constexpr char kTodEntry[] = "/proc/klox_tod";
constexpr char kSnapshotFile[] = "/voice/validity_time";
constexpr int kSnapshotLength = 12;

// The time-of-day entry, -1 until opened. Two threads may open it at once:
// the one that loses the exchange closes its descriptor again.
std::atomic<int> tt_fd{-1};

int tod_fd() {
    int fd = tt_fd.load();
    if (fd >= 0) return fd;
    // Kept for the life of the process, but not for the programs it starts.
    int opened = open(kTodEntry, O_RDONLY | O_CLOEXEC);
    if (opened < 0) return -1;
    int expected = -1;
    if (tt_fd.compare_exchange_strong(expected, opened)) return opened;
    close(opened);
    return expected;
}

void to_timeval(const KloxTimeval &k, timeval *out) {
    if (!out) return;
    out->tv_sec = k.seconds;
    out->tv_usec = k.microseconds;
}

KloxTimeval c_library_time() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return KloxTimeval{static_cast<int32_t>(tv.tv_sec), static_cast<int32_t>(tv.tv_usec)};
}

// Asks the entry for one clock; false when the request fails.
bool request_clock(int fd, unsigned long request, KloxTimeval &out) {
    return ioctl(fd, request, &out) >= 0;
}

// Saves the time of day into the snapshot file: 0 or -1. A time of day that
// is not set yet is never saved; that too is -1.
int save_RTC_snapshot() {
    timeval now{};
    lib_getCurrTimeAndDate(&now);
    if (now.tv_sec <= TIME_LOWER_BOUND) return -1;
    time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    size_t length = strftime(text, sizeof text, "%m%d%H%M%Y", &local);
    syslog(LOG_INFO, "Updating RTC with %s", text);
    nprintf("Saving phone time into file: %s", text);
    return write_time_file(kSnapshotFile, text, static_cast<int>(length));
}

}  // namespace

extern "C" {

int lib_getSystemClock(struct timeval *out) noexcept {
    KloxTimeval now{0, 0};
    int fd = tod_fd();
    if (fd < 0) {
        now = c_library_time();
    } else if (!request_clock(fd, KLOX_TOD_GET_SYSTEM_CLOCK, now)) {
        now = KloxTimeval{0, 0};
    }
    to_timeval(now, out);
    return now.seconds;
}

int lib_getCurrTimeAndDate(struct timeval *out) noexcept {
    KloxTimeval now{0, 0};
    int fd = tod_fd();
    // Without an answer from the entry the C library's clock is the best
    // time of day there is.
    if (fd < 0 || !request_clock(fd, KLOX_TOD_GET_TIME_OF_DAY, now)) now = c_library_time();
    to_timeval(now, out);
    return now.seconds;
}

int lib_setCurrentTime(const struct timeval *time) noexcept {
    if (!time || time->tv_sec <= TIME_LOWER_BOUND) return -1;
    int fd = tod_fd();
    if (fd < 0) return -1;
    KloxTimeval request{static_cast<int32_t>(time->tv_sec), static_cast<int32_t>(time->tv_usec)};
    return ioctl(fd, KLOX_TOD_SET_TIME_OF_DAY, &request);
}

int lib_userSetTimeAndDate(const struct timeval *time) noexcept {
    lib_setCurrentTime(time);
    return save_RTC_snapshot();
}

int write_time_file(const char *path, const char *text, int length) noexcept {
    if (!path || !text || length != kSnapshotLength) return -1;
    char shown[kSnapshotLength + 1];
    memcpy(shown, text, kSnapshotLength);
    shown[kSnapshotLength] = '\0';
    syslog(LOG_NOTICE, "Update validity time: %s %s", path, shown);
    // Replaced whole, beside the old one: a full flash or a cut write keeps
    // the last snapshot instead of leaving an empty file.
    l4619::ReplaceStep failed;
    if (l4619::replace_file(path, text, kSnapshotLength, 0644, &failed) != 0) {
        if (failed == l4619::ReplaceStep::open)
            syslog(LOG_ERR, "Time file open error");
        else
            syslog(LOG_NOTICE, "fwrite failed: %d/%d", 0, kSnapshotLength);
        return -1;
    }
    syslog(LOG_NOTICE, "Validity time updated");
    return 0;
}

}  // extern "C"
