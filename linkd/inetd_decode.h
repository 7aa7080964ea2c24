// Reading a command as it came off the queue: what may be taken from it
// before any handler acts on it. Nothing here has a side effect, so the
// fuzz target runs it on any bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "linkd/inetd_server.h"

namespace linkd {

// The command of the first n bytes after mtype (body), cut to the 508 a
// command may hold; the rest of the message is zero.
ReceivedCmd receivedCommand(long mtype, const void *body, size_t n);

// Bytes after mtype that a code's handler reads as numbers or a record: a
// shorter message would stand for zeros its sender never sent.
size_t minimumLength(int32_t code);

// The text of a field of cmd's payload: it ends at its NUL, at the end of
// its field or at the end of the message, whichever comes first.
std::string textField(const ReceivedCmd &cmd, const char *field, size_t size);

// INETD_CMD_TFTP's texts and INETD_CMD_PING's.
struct TftpRequest {
    std::string requesterId, text16, text24, server, remoteFile, localPath;
};
struct PingRequest {
    std::string requesterId, target;
};
TftpRequest tftpRequest(const ReceivedCmd &cmd);
PingRequest pingRequest(const ReceivedCmd &cmd);

// A text that begins with "-" would be read as an option by the program it
// is handed to.
inline bool readAsOption(const std::string &text) {
    return !text.empty() && text[0] == '-';
}

// The number at the start of a pid file's text (blanks, a sign, digits);
// 0 for no number or one that does not fit a pid.
pid_t pidFromText(const char *text, size_t n);

}  // namespace linkd
