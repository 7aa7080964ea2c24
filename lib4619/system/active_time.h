// When the radio is to stay active until: now plus a number of milliseconds.
#pragma once

#include <time.h>

namespace l4619::system {

// now + ms, with the nanoseconds carried into the seconds both ways so the
// instant is always a valid timespec (0 to 999999999 nanoseconds).
inline timespec active_until(timespec now, int ms) {
    timespec until = now;
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec > 999999999L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    } else if (until.tv_nsec < 0) {
        until.tv_sec -= 1;
        until.tv_nsec += 1000000000L;
    }
    return until;
}

}  // namespace l4619::system
