/* Commands to the Java VM. Each command is a text of fields, each followed
 * by the delimiter "|", in a zero-filled 256-byte buffer that goes whole over
 * a new TCP connection to 127.0.0.1 port 13322, one connection per command,
 * after a pause of 50 ms; nothing is read back. A command whose text would
 * not fit in 255 characters, or one with a text field that holds the
 * delimiter (which the VM would read as more fields), is refused with a
 * logged error and never sent. Every sender returns 0 when its command was
 * sent and -1 when it was not, unless said otherwise. */
#ifndef LIB4619_JAVA_JVM_COMMANDS_H
#define LIB4619_JAVA_JVM_COMMANDS_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

enum { JWC_CMD_DELIMITER = '|', JWC_CMD_PORT = 13322, JWC_CMD_SIZE = 256 };

/* Sends length bytes of command on a new connection (callers pass
 * JWC_CMD_SIZE); a short send counts as sent. */
L4619_API int JwcGuiSendCmdToJVM(const char *command, int length) L4619_NOEXCEPT;

/* "config": the trace level of the Java VM changed. */
L4619_API int JwcNotifyConfigChange(void) L4619_NOEXCEPT;

/* The delimiter (124) and the VM's command port (13322). */
L4619_API int JwcGuiGetCmdDelimiter(void) L4619_NOEXCEPT;
L4619_API int JwcGuiGetCmdListnerPort(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
