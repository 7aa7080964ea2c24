/* Application timers of the small real-time kernel's interface: named timers
 * in caller-owned control blocks that call a routine after an initial time
 * and, when they have a reschedule time, again after each reschedule time.
 * All times are in milliseconds.
 *
 * One interval serves every timer of the process: the active timers sit on a
 * list ordered by expiry, each node holding its time after the one before
 * it, and the process's timer thread waits for the head's time and then
 * expires every timer that is due. Routines run on that thread, one at a
 * time, with no lock of this service held; they may start and stop timers
 * with TM_Control_Timer. */
#ifndef LIB4619_TIMERS_APP_TIMERS_H
#define LIB4619_TIMERS_APP_TIMERS_H

#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#include "lib4619/common/api.h"

/* A created timer's id. */
#define TM_TIMER_ID 0xDEADBEEFu
/* Result codes. */
#define TM_SUCCESS 0
#define TM_INVALID_OPERATION (-5)
#define TM_INVALID_FUNCTION (-7)
#define TM_INVALID_TIMER (-26)
#define TM_NOT_DISABLED (-35)
#define TM_INVALID_TIME (-52)

typedef void (*TM_Routine)(uint32_t argument);

struct TimerControlBlock;

/* A timer's place on the active list. */
typedef struct TM_ActiveNode {
    uint32_t remaining; /* ms after the previous node's expiry (after now, for the head) */
    struct TimerControlBlock *owner;
    struct TM_ActiveNode *next;
    struct TM_ActiveNode *prev;
} TM_ActiveNode;

/* Allocated by the caller and kept until TM_Delete_Timer succeeds. */
typedef struct TimerControlBlock {
    struct TimerControlBlock *createdNext;
    struct TimerControlBlock *createdPrev;
    uint32_t id;  /* TM_TIMER_ID while created, else 0 */
    char name[8]; /* the first 6 characters of the caller's name, zero-filled */
    TM_Routine routine;
    uint32_t argument;
    uint32_t active;      /* 1 while on the active list */
    uint32_t expirations; /* since creation or the last reset */
    uint32_t initialTime;
    uint32_t rescheduleTime; /* 0: one-shot */
    TM_ActiveNode activeNode;
} TimerControlBlock;

L4619_BEGIN_DECLS

/* The service's state; zero at load. */
L4619_API extern TimerControlBlock *TM_Created_Timers_List; /* one member, NULL: none */
L4619_API extern uint32_t TM_Total_Timers;
L4619_API extern TM_ActiveNode *TM_Active_Timers_List; /* the node that expires first */
L4619_API extern int TM_Active_List_Busy;              /* 1 while expiries are being processed */
L4619_API extern uint32_t TM_Timer_Start;              /* ms of the interval armed for the head */
L4619_API extern uint32_t gTMInterval;      /* ms of the interval last requested, 0: none */
L4619_API extern struct timeval gTMTimeVal; /* system clock when it was requested or armed */
L4619_API extern sem_t msq_count;           /* wakes the timer thread to arm */
L4619_API extern pthread_t tm_thread_id;
L4619_API extern pthread_mutex_t TM_Process_Protect_Mut;      /* active list and flags */
L4619_API extern pthread_mutex_t TM_Created_List_Protect_Mut; /* created list and count */

/* Starts the timer thread; the system clock's seconds. A process calls it
 * once, before its timers can expire. A later call while the thread runs
 * changes nothing; after TM_Remove it starts the thread again, and timers
 * still active go on. */
L4619_API int TM_Initialize(void) L4619_NOEXCEPT;
/* Stops the timer thread (timers then no longer expire): 0, or ESRCH when
 * none runs. Called from a routine, the thread ends once the routine returns. */
L4619_API int TM_Remove(void) L4619_NOEXCEPT;

/* Fills block and puts it on the created list; enable 1 starts it at once.
 * TM_SUCCESS, or (tested in this order) TM_INVALID_TIMER (NULL block, or one
 * that is a created timer already), TM_INVALID_FUNCTION, TM_INVALID_OPERATION
 * (enable not 0 or 1), TM_INVALID_TIME (initial time 0). */
L4619_API int TM_Create_Timer(TimerControlBlock *block, const char *name, TM_Routine routine,
                              uint32_t argument, uint32_t initialTime, uint32_t rescheduleTime,
                              int enable) L4619_NOEXCEPT;
/* enable 1 starts an inactive timer: for its reschedule time when it has
 * expired before and has one, else for its initial time. enable 0 stops an
 * active one. TM_SUCCESS, TM_INVALID_TIMER or TM_INVALID_OPERATION. */
L4619_API int TM_Control_Timer(TimerControlBlock *block, int enable) L4619_NOEXCEPT;
/* New routine and times for an inactive timer, expiry count cleared; enable
 * 1 starts it. TM_SUCCESS, TM_INVALID_TIMER, TM_INVALID_FUNCTION,
 * TM_INVALID_OPERATION, TM_INVALID_TIME or TM_NOT_DISABLED. */
L4619_API int TM_Reset_Timer(TimerControlBlock *block, TM_Routine routine, uint32_t initialTime,
                             uint32_t rescheduleTime, int enable) L4619_NOEXCEPT;
/* Deletes an inactive timer: TM_SUCCESS, TM_INVALID_TIMER or TM_NOT_DISABLED. */
L4619_API int TM_Delete_Timer(TimerControlBlock *block) L4619_NOEXCEPT;

/* The interval: ms left of the one last requested; requesting a new one
 * (the post's result); requesting ms only when fewer than are left (then
 * that request's result, else ms). */
L4619_API uint32_t TM_Read_Timer(void) L4619_NOEXCEPT;
L4619_API uint32_t getRemainingTime(void) L4619_NOEXCEPT;
L4619_API int TM_Enable_Timer(uint32_t ms) L4619_NOEXCEPT;
L4619_API int TM_Adjust_Timer(uint32_t ms) L4619_NOEXCEPT;
/* Records the system clock in gTMTimeVal; its seconds. */
L4619_API int setGSetITimer(void) L4619_NOEXCEPT;

/* The active list, for callers holding TM_System_Protect. */
L4619_API void TM_Start_Timer(TM_ActiveNode *node, uint32_t ms) L4619_NOEXCEPT;
L4619_API TM_ActiveNode *TM_Stop_Timer(TM_ActiveNode *node) L4619_NOEXCEPT;
L4619_API void TM_System_Protect(void) L4619_NOEXCEPT;
L4619_API void TM_System_Unprotect(void) L4619_NOEXCEPT;

/* Expires the timers that are due and arms the interval for the next; the
 * timer thread calls it when the interval has run out (signal is not used). */
L4619_API void TM_Timer_Expiration(int signal) L4619_NOEXCEPT;
/* The timer thread's body: arms the interval when asked and expires timers
 * when it runs out, until TM_Remove. */
L4619_API void TM_MSQ_Read(void) L4619_NOEXCEPT;

/* The created list: circular through createdNext and createdPrev; *list
 * names one member (the first one placed, until it is removed). */
L4619_API void CSC_Place_On_List(TimerControlBlock **list, TimerControlBlock *block) L4619_NOEXCEPT;
L4619_API void CSC_Remove_From_List(TimerControlBlock **list,
                                    TimerControlBlock *block) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
#if __SIZEOF_POINTER__ == 4
static_assert(sizeof(TM_ActiveNode) == 16);
static_assert(sizeof(TimerControlBlock) == 60);
static_assert(offsetof(TimerControlBlock, createdNext) == 0);
static_assert(offsetof(TimerControlBlock, createdPrev) == 4);
static_assert(offsetof(TimerControlBlock, id) == 8);
static_assert(offsetof(TimerControlBlock, name) == 12);
static_assert(offsetof(TimerControlBlock, routine) == 20);
static_assert(offsetof(TimerControlBlock, argument) == 24);
static_assert(offsetof(TimerControlBlock, active) == 28);
static_assert(offsetof(TimerControlBlock, expirations) == 32);
static_assert(offsetof(TimerControlBlock, initialTime) == 36);
static_assert(offsetof(TimerControlBlock, rescheduleTime) == 40);
static_assert(offsetof(TimerControlBlock, activeNode) == 44);
static_assert(offsetof(TimerControlBlock, activeNode.owner) == 48);
static_assert(offsetof(TimerControlBlock, activeNode.next) == 52);
static_assert(offsetof(TimerControlBlock, activeNode.prev) == 56);
#endif
#endif

#endif
