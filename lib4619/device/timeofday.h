/* The handset's clocks through its time-of-day kernel entry, the lower bound
 * below which a time of day counts as not set, and the time snapshot file
 * that keeps the last known time across a reboot. */
#ifndef LIB4619_DEVICE_TIMEOFDAY_H
#define LIB4619_DEVICE_TIMEOFDAY_H

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#include "lib4619/common/api.h"

/* 2000-01-01 00:00:00 UTC: a time of day at or below it is not set. */
#define TIME_LOWER_BOUND 946684800

/* The record the time-of-day entry's requests carry: 32-bit fields on every
 * build, whatever the host's struct timeval. */
typedef struct KloxTimeval {
    int32_t seconds;
    int32_t microseconds;
} KloxTimeval;

#define KLOX_TOD_GET_SYSTEM_CLOCK 0x8001u
#define KLOX_TOD_GET_TIME_OF_DAY 0x8002u
#define KLOX_TOD_SET_TIME_OF_DAY 0x8003u

L4619_BEGIN_DECLS

/* The system clock's seconds; out (may be NULL) gets both fields. 0 when the
 * entry's request fails. Without the entry, the C library's time of day. */
L4619_API int lib_getSystemClock(struct timeval *out) L4619_NOEXCEPT;
/* The time of day's seconds; out (may be NULL) gets both fields. The C
 * library's time of day when the entry is missing or its request fails. */
L4619_API int lib_getCurrTimeAndDate(struct timeval *out) L4619_NOEXCEPT;
/* Sets the time of day: -1 at or below the lower bound or without the entry,
 * else the request's result. */
L4619_API int lib_setCurrentTime(const struct timeval *time) L4619_NOEXCEPT;
/* Sets the time of day, then saves it to the snapshot file: that save's
 * result (-1 also when the time of day is not set). */
L4619_API int lib_userSetTimeAndDate(const struct timeval *time) L4619_NOEXCEPT;
/* Writes a 12-character time snapshot ("%m%d%H%M%Y") to path: 0 or -1. */
L4619_API int write_time_file(const char *path, const char *text, int length) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(KloxTimeval) == 8);
static_assert(offsetof(KloxTimeval, seconds) == 0);
static_assert(offsetof(KloxTimeval, microseconds) == 4);
#endif

#endif
