/* Timers kept by the DSP driver ("/dev/misc/dsp"): the driver times them and
 * reports each expiry on the process's timer queue, and the process's DSP
 * timer thread calls the timer's callback. KTM_Init opens the driver and
 * starts that thread; timers are then registered, armed and deleted. */
#ifndef LIB4619_TIMERS_DSP_TIMERS_H
#define LIB4619_TIMERS_DSP_TIMERS_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

#define KTM_DEVICE "/dev/misc/dsp"

/* The driver's requests. */
enum {
    KTM_REQ_ADD_TIMER = 10,
    KTM_REQ_DEL_TIMER = 11,
    KTM_REQ_SET_TIMER = 12,
    KTM_REQ_WAIT_TIMER = 13,
    KTM_REQ_ADD_QUEUE = 15,
    KTM_REQ_DEL_QUEUE = 16
};

/* A word of the requests' argument records: the processor's word, so that
 * the addresses of a block and a callback fit (32 bits on the handset). */
typedef uintptr_t KtmWord;

/* KTM_REQ_ADD_TIMER's record. */
typedef struct KtmAddRecord {
    KtmWord blockOrId; /* in: the block's address; out: the driver's timer id */
    KtmWord queue;
    KtmWord callback;
    KtmWord driverWord1;
    KtmWord driverWord2;
    KtmWord driverWord3;
} KtmAddRecord;

/* KTM_REQ_SET_TIMER's record. */
typedef struct KtmSetRecord {
    KtmWord timerId;
    KtmWord oneShotTime;
    KtmWord secondTime;
    KtmWord enable; /* bit 0 */
} KtmSetRecord;

/* KTM_REQ_WAIT_TIMER's record: in, word 0 the queue id; out, one expiry. */
typedef struct KtmWaitRecord {
    KtmWord callback; /* in: the queue id */
    KtmWord argument;
    KtmWord timerId;
    KtmWord block;
    KtmWord events; /* KTM_EVENT_HANGUP: the driver hung up */
    KtmWord unused;
} KtmWaitRecord;

#define KTM_EVENT_HANGUP 16

/* KTM_REQ_ADD_QUEUE's (zeroed) and KTM_REQ_DEL_QUEUE's record (word 0 the
 * queue id). */
typedef struct KtmQueueRecord {
    KtmWord words[4];
} KtmQueueRecord;

/* A timer, owned by the caller and registered with KTM_AddTimer. */
typedef struct KtmTimer {
    int32_t timerId; /* the driver's */
    char name[80];   /* NUL-terminated, at most 79 characters */
    uint8_t trace;   /* non-zero: arming and expiries are logged */
} KtmTimer;

typedef int (*KtmCallback)(int argument);

L4619_BEGIN_DECLS

/* The driver's descriptor, 0 while it is not open. */
L4619_API extern int dspTimerFd;
/* The process's timer queue, -1 until the timer thread has made it. */
L4619_API extern int dspTimerQue;
L4619_API extern pthread_t ktm_threadId;

/* Opens the driver and starts the timer thread: 0, or -1 when the driver
 * cannot be opened or the thread not started. 0 too when it already runs. */
L4619_API int KTM_Init(void) L4619_NOEXCEPT;
/* Deletes the queue, stops the timer thread and closes the driver; the
 * globals are then as before KTM_Init. Always 0. */
L4619_API int KTM_exit(void) L4619_NOEXCEPT;

/* Registers a timer (waiting while the timer thread makes its queue): the
 * request's result, or -1 for a NULL block or callback or when KTM_Init has
 * not started the service (or its queue could not be made). */
L4619_API int KTM_AddTimer(KtmTimer *timer, const char *name, int driverWord1, int driverWord2,
                           KtmCallback callback, int driverWord3,
                           unsigned char trace) L4619_NOEXCEPT;
/* Arms (enable bit 0 set) or disarms a timer: the request's result, or -1
 * for a NULL block or when the driver is not open. */
L4619_API int KTM_SetTimer(KtmTimer *timer, int oneShotTime, int secondTime,
                           int enable) L4619_NOEXCEPT;
/* Deletes the driver's timer: the request's result, or -1 for a NULL block
 * or when the driver is not open. */
L4619_API int KTM_DelTimer(KtmTimer *timer) L4619_NOEXCEPT;

/* The timer thread's body: makes the queue, then dispatches expiries. */
L4619_API void KTMTimerThread(void) L4619_NOEXCEPT;
/* Waits for one expiry and calls its callback: the callback's result, or -1
 * for a record that is not this queue's or has no block or callback. The
 * driver hanging up ends the process with exit status 1. */
L4619_API int KTM_WaitTimer(void *ignored) L4619_NOEXCEPT;
/* Make and delete the process's queue; 0. */
L4619_API int KTM_AddTimerQue(void) L4619_NOEXCEPT;
L4619_API int KTM_DelTimerQue(void) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(KtmTimer) == 88);
static_assert(offsetof(KtmTimer, timerId) == 0);
static_assert(offsetof(KtmTimer, name) == 4);
static_assert(offsetof(KtmTimer, trace) == 84);
static_assert(sizeof(KtmAddRecord) == 6 * sizeof(KtmWord));
static_assert(sizeof(KtmSetRecord) == 4 * sizeof(KtmWord));
static_assert(sizeof(KtmWaitRecord) == 6 * sizeof(KtmWord));
static_assert(offsetof(KtmWaitRecord, events) == 4 * sizeof(KtmWord));
#if __SIZEOF_POINTER__ == 4
static_assert(sizeof(KtmAddRecord) == 24);
static_assert(sizeof(KtmSetRecord) == 16);
static_assert(sizeof(KtmWaitRecord) == 24);
static_assert(sizeof(KtmQueueRecord) == 16);
#endif
#endif

#endif
