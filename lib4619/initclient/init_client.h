/* Commands to the handset's init process (process 1), sent on its System V
 * message queue, and the power-off cookie written before a shutdown. */
#ifndef LIB4619_INITCLIENT_INIT_CLIENT_H
#define LIB4619_INITCLIENT_INIT_CLIENT_H

#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* One command as init receives it. The message type is the System V type
 * (a long: 4 bytes on the handset); what follows it, 40 bytes, is the size
 * that is sent. Data bytes past the length are zero. */
typedef struct InitCommand {
    long messageType; /* 254: init is woken with SIGUSR1 after it; 255: it is not */
    int32_t command;
    int32_t length; /* meaningful data bytes, 0 to 32 */
    unsigned char data[32];
} InitCommand;

/* Sends one command. 0 when it was handed to the queue, and also when the
 * send itself failed (that is only logged); the error number of a failed
 * ftok or queue open; -1 when length is outside 0..32; -2 when length is
 * above 0 and data is NULL. */
L4619_API int sendInitCmd(long messageType, int command, int length,
                          const void *data) L4619_NOEXCEPT;
/* Opens init's queue once per process: 0, or the error number. */
L4619_API int init_clnt(void) L4619_NOEXCEPT;
/* Sees every message just before it is sent; returns its argument. */
L4619_API const InitCommand *dump_init_message(const InitCommand *message) L4619_NOEXCEPT;
/* Writes "bl_action 2" to the boot loader's cookie entry: 0, or -1. */
L4619_API int SetPowerOffCookie(void) L4619_NOEXCEPT;

/* Network up (state 1) or down (any other state) on the named interface, of
 * which the first 10 characters are sent; 22 for a NULL name. */
L4619_API int SendNetworkEventToInit(const char *interfaceName, int state) L4619_NOEXCEPT;
/* -4 when the command could not be sent, else 0. */
L4619_API int SendUpgradeEventToInit(void) L4619_NOEXCEPT;
L4619_API int SendResetEventToInit(void) L4619_NOEXCEPT;
/* Writes the power-off cookie first. */
L4619_API int SendShutdownEventToInit(void) L4619_NOEXCEPT;
L4619_API int SendRestartEventToInit(void) L4619_NOEXCEPT;
L4619_API int SendPowerOnKeyEventToInit(void) L4619_NOEXCEPT;
L4619_API int SendPowerDownKeyEventToInit(void) L4619_NOEXCEPT;
L4619_API int SendBatteryChargingUpdateEventToInit(int charging) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
