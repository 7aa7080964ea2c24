/* The MIDlet display and the keys: the GUI draws the MIDlet's screen from a
 * shared-memory frame buffer the Java side creates and forwards the user's
 * keys to the VM as datagrams.
 *
 * The display (key: ftok of "/var/log" with 'M', 69344 bytes: 197 rows of
 * 176 pixels of 2 bytes) is held under its own semaphore (one semaphore, key
 * 'S'): acquired with -1 and released with +1, both with SEM_UNDO, so a
 * process that dies holding it gives it back. The Java side sets the
 * semaphore to 1 each time it asks for it (JwcGuiGetSemaphoreId(0)), which
 * frees the display even while another process holds it: a Java side that
 * asks again while the GUI copies lets both at the display at once, so it
 * asks once, as it starts. */
#ifndef LIB4619_JAVA_JVM_DISPLAY_H
#define LIB4619_JAVA_JVM_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* A caller's link to the display and the VM's key socket; each caller owns
 * one. The first JwcGuiInitializeJVMIO of a process sets the channel it is
 * given to its initial values (every field -1, the address NULL); callers
 * initialise their channel that way before using it for keys. */
typedef struct JvmDisplayChannel {
    int32_t semaphoreId; /* the display semaphore set, -1 */
    int32_t segmentId;   /* the display segment, -1 */
    void *address;       /* where the display is attached, NULL */
    int32_t attached;    /* 1 once attached, -1 */
    int32_t keySocket;   /* Unix datagram socket for keys, -1 while not open */
} JvmDisplayChannel;

#ifdef __cplusplus
static_assert(offsetof(JvmDisplayChannel, semaphoreId) == 0, "JvmDisplayChannel.semaphoreId");
static_assert(offsetof(JvmDisplayChannel, segmentId) == 4, "JvmDisplayChannel.segmentId");
static_assert(offsetof(JvmDisplayChannel, address) == 8, "JvmDisplayChannel.address");
static_assert(offsetof(JvmDisplayChannel, attached) == 8 + sizeof(void *),
              "JvmDisplayChannel.attached");
static_assert(offsetof(JvmDisplayChannel, keySocket) == 12 + sizeof(void *),
              "JvmDisplayChannel.keySocket");
/* 20 bytes on the handset, where a pointer is 4. */
static_assert(sizeof(void *) != 4 || sizeof(JvmDisplayChannel) == 20, "JvmDisplayChannel");
#endif

/* Key event types. */
enum { JWC_KEY_PRESSED = 1, JWC_KEY_RELEASED = 2, JWC_KEY_REPEATED = 3 };

/* The datagram of one key event, in the processor's byte order. */
typedef struct JvmKeyEvent {
    int32_t key;
    int32_t type;
} JvmKeyEvent;

#ifdef __cplusplus
static_assert(sizeof(JvmKeyEvent) == 8, "JvmKeyEvent");
static_assert(offsetof(JvmKeyEvent, key) == 0, "JvmKeyEvent.key");
static_assert(offsetof(JvmKeyEvent, type) == 4, "JvmKeyEvent.type");
#endif

/* Display geometry: each function returns its value and stores it in the
 * integer of the same meaning. */
L4619_API extern int JWC_CHAM_DISPLAY_WIDTH;  /* 176 */
L4619_API extern int JWC_CHAM_DISPLAY_HEIGTH; /* 197 */
L4619_API extern int JWC_GUI_TILE_PLUS;       /* 23: rows the GUI keeps for itself */
L4619_API int JwcGuiGetDisplayWidth(void) L4619_NOEXCEPT;
L4619_API int JwcGuiGetDisplayHeigth(void) L4619_NOEXCEPT;
L4619_API int JwcGuiNonJVMDisplayHeigthInUse(void) L4619_NOEXCEPT;
/* height x width x 2 = 69344 bytes. */
L4619_API int JwcGetSharedMemorySize(void) L4619_NOEXCEPT;
/* 23 x width = 4048, and height x width = 34672 (in pixels). */
L4619_API int JwcGuiGetMidletDisplayOffset(void) L4619_NOEXCEPT;
L4619_API int JwcGuiGetMidletDisplaySize(void) L4619_NOEXCEPT;

/* The display semaphore set and segment: for the GUI side (gui not 0) the
 * existing ones only; for the Java side (gui 0) created when missing (0666),
 * the semaphore then set to 1. The id, or -1. */
L4619_API int JwcGuiGetSemaphoreId(int gui) L4619_NOEXCEPT;
L4619_API int JwcGuiShmGet(int gui) L4619_NOEXCEPT;

/* Attaches the display for the GUI side: 0, or -1. */
L4619_API int JwcGuiInitializeJVMIO(JvmDisplayChannel *channel) L4619_NOEXCEPT;
/* Copies the first length bytes of the display (at most 69344) to dst while
 * holding the semaphore, attaching first when needed: 0, or -1. */
L4619_API int JwcGuiGetMidletDisplayContent(JvmDisplayChannel *channel, void *dst,
                                            int length) L4619_NOEXCEPT;

/* Opens the channel's key socket when it is -1: the new socket; 0 when it
 * was open already; -1 on failure. */
L4619_API int JwcGuiOpenKeyboardToJVM(JvmDisplayChannel *channel) L4619_NOEXCEPT;
/* Sends {key, type} to "/var/log/KEYBOARD", opening the socket when needed:
 * 8 (the bytes sent), or -1. */
L4619_API int JwcGuiSendKeyPressToJVM(JvmDisplayChannel *channel, int key, int type) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
