/* The small real-time kernel's interface that handset code was written
 * against, on Linux: sleeps in 10 ms ticks, task spawning, memory calls,
 * logging and the board hooks that do nothing here. */
#ifndef LIB4619_DEVICE_PORTING_H
#define LIB4619_DEVICE_PORTING_H

#include <pthread.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Sleeps ticks x 10 ms (the whole time, across signals); always 0. */
L4619_API int NU_Sleep(int ticks) L4619_NOEXCEPT;
/* Sleeps the whole time, going on after a signal; 0, or -1 (bad time). */
L4619_API int NU_Sleep_Usec(int microseconds) L4619_NOEXCEPT;

/* Start a thread with default attributes running entry (with NULL, or with
 * argument); the other arguments are accepted and not used. The thread's id,
 * or 0 when it could not be started. */
L4619_API pthread_t SpawnTask(const char *name, void *(*entry)(void *), int stackSize,
                              int priority, int option) L4619_NOEXCEPT;
L4619_API pthread_t SpawnTaskEx(const char *name, void *(*entry)(void *), int a3, int a4, int a5,
                                int a6, void *argument) L4619_NOEXCEPT;

/* Logs "### watchdogstop" and ends the process with status 255. */
L4619_API void WatchdogStop(void) L4619_NOEXCEPT __attribute__((noreturn));

/* Uncleared memory from the C heap (NuCalloc does not zero either). */
L4619_API void *NuMalloc(int size) L4619_NOEXCEPT;
L4619_API void *NuCalloc(int size) L4619_NOEXCEPT;
L4619_API void NuFree(void *p) L4619_NOEXCEPT;
L4619_API void DMC_Deallocate_Memory(void *p) L4619_NOEXCEPT;

/* Formats into 512 bytes (longer texts are cut) and logs at LOG_INFO. */
L4619_API void nprintf(const char *format, ...) L4619_NOEXCEPT
    __attribute__((format(printf, 1, 2)));

/* The sum of length bytes as unsigned values; 0 for a length of 0 or less. */
L4619_API int cksum_n(const unsigned char *data, int length) L4619_NOEXCEPT;

/* The constant text "0". */
L4619_API const char *userValueGetPtr(void) L4619_NOEXCEPT;

/* Board hooks with nothing to do on this platform. */
L4619_API void LD_reInit(void) L4619_NOEXCEPT;
L4619_API void LD_ringSplash(void) L4619_NOEXCEPT;
L4619_API void LD_logStatusMsg(void) L4619_NOEXCEPT;
L4619_API void NU_Relinquish(void) L4619_NOEXCEPT;
L4619_API void dcNeedColdStart(void) L4619_NOEXCEPT;
L4619_API void LED_on(void) L4619_NOEXCEPT;
L4619_API void LED_off(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
