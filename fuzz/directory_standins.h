// What the directory's core calls beyond its group, standing in for the
// fuzz targets: a uid counter, a fixed time of day, no call active, the
// names of the phones.
#pragma once

#include <cstdio>

#include "lib4619/calls/call_state.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/directory/directory.h"

extern "C" int get_uuid_str(char *dst, int size) noexcept {
    static unsigned n = 0;
    return snprintf(dst, static_cast<size_t>(size), "4619-FUZZ-%u", n++);
}
extern "C" int lib_getCurrTimeAndDate(struct timeval *) noexcept {
    return 1700000000;
}
extern "C" int getCurrentCallState(void) noexcept {
    return CALL_STATE_IDLE;
}
extern "C" const char PERDIR_PHONE_TYPE_STR[PERDIR_PHONES][16] = {"work", "home", "cell", "other"};
