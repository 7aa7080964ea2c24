/* Events between handset processes, relayed by the event manager.
 *
 * A process publishes an event by writing one frame to the event manager's
 * FIFO "/var/tmp/evmgrque"; it subscribes by connecting to the event
 * manager's socket "/var/tmp/evmgrsoc", over which every event comes back in
 * the same framing. One receive thread per process reads the socket and
 * hands each event whose class is in the process's mask to the callback of
 * the process's first subscription. */
#ifndef LIB4619_EVENTS_EVENTS_H
#define LIB4619_EVENTS_EVENTS_H

#include <pthread.h>

#include "lib4619/common/api.h"
#include "lib4619/store/fifo.h"

/* An event is a FIFO message whose type is its class:
 *   word 0      the class (the publisher's whole value)
 *   word 1      count: the publisher's n words plus the flag word
 *   words 2..   the publisher's words; for classes 64 and 256 the first is
 *               the event code and the second its value
 *   last word   the flag, 0 or 1
 * As received it lies in a buffer of 4 * count + 9 bytes (the words and a
 * zero byte) that the library frees as soon as the callback returns. */
typedef FifoMessage EvMgrEvent;

/* Event classes: one bit each; only the low 11 bits (EVMGR_CLASS_MASK)
 * count for publishing and subscribing. */
typedef enum EvMgrClass {
    EVMGR_CLASS_DEVICE_STATE = 8, /* USB cable: 2 connected, 3 disconnected */
    EVMGR_CLASS_CONFIG = 64,      /* configuration and status changes */
    EVMGR_CLASS_LINKD = 128,      /* subscribed by the network daemon */
    EVMGR_CLASS_NETWORK = 256,    /* network status: code and value */
    EVMGR_CLASS_GUI = 1024,       /* GUI and call notices */
} EvMgrClass;

#define EVMGR_CLASS_MASK 0x7ff

L4619_BEGIN_DECLS

/* The subscription socket, -1 while not connected. */
L4619_API extern int gEvmSocket_fd;
/* The process's subscription mask: the OR of its subscribed classes. */
L4619_API extern unsigned int gEvmFlag;
/* The receive thread. */
L4619_API extern pthread_t gEvmThread_id;

/* Publishes one event of n words and the flag (clamped to 0..1). -3 when
 * the class has no bit in EVMGR_CLASS_MASK (nothing is sent); else 0 sent,
 * -1 no event manager reads the FIFO (or the send failed otherwise, or the
 * words were unusable), -2 the FIFO stayed full. */
L4619_API int sendEventToEvMgr(int eventClass, int n, const int *words, int flag) L4619_NOEXCEPT;

/* Subscribes to the classes in mask. The first subscription connects and
 * starts the receive thread with its callback; later ones only widen the
 * mask. -3 no class in mask; -1 no connection; -4 no thread; else 0. */
L4619_API int subscribeToEventManager(unsigned mask,
                                      void (*callback)(EvMgrEvent *event)) L4619_NOEXCEPT;
/* The same, with the registration exchange on connecting (-1 also when it
 * fails). */
L4619_API int subscribeToEventManagerWithAck(unsigned mask,
                                             void (*callback)(EvMgrEvent *event)) L4619_NOEXCEPT;
/* Removes classes from the mask. -3 when none of them is subscribed; 0 when
 * classes remain; when none remain the subscription ends: 0, -5 when closing
 * the socket failed, -6 when the receive thread could not be stopped. */
L4619_API int unsubscribeFromEventManager(unsigned mask) L4619_NOEXCEPT;

/* Connects gEvmSocket_fd to the event manager: 0, or the failed step's
 * error number. */
L4619_API int connectsock(void) L4619_NOEXCEPT;
/* connectsock plus the registration exchange: 0, the error number of a
 * failed socket or connect, or -1 when the exchange failed. */
L4619_API int connectsockwack(void) L4619_NOEXCEPT;
/* Receives one whole event from gEvmSocket_fd into a new buffer in *event
 * (free it with evqMsgFree whatever the result): 0, or -2. */
L4619_API int msgRecv(EvMgrEvent **event) L4619_NOEXCEPT;
/* The receive loop, run on the current subscription socket with callback
 * (a void (*)(EvMgrEvent *)); returns when the subscription ends. */
L4619_API void *msgHandler(void *callback) L4619_NOEXCEPT;

/* Create and remove the event manager's device-state block (20 bytes, one
 * semaphore): 1 created / 0 not, and 1; -1 when the keys cannot be made. */
L4619_API int initGEvmgrVarStruct(void) L4619_NOEXCEPT;
L4619_API int rmGEvmgrVarStruct(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
