// The fetch daemon's process-wide state: the request being served and who
// sent it, the server list with its classification and time-out marks, and
// the transfer child. One thread uses it; signals are turned into work on
// that thread (signals.h), so nothing here is touched from a handler.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>

#include "fetchd/requester/fetch_request.h"

namespace fetchd {

// The request buffer, reused for every datagram, and the reply sent from it.
extern FetchRequest *request;

// The sender of the last datagram received, and how many bytes it sent.
struct Sender {
    sockaddr_un addr{};
    socklen_t len = 0;
    ssize_t received = 0;
};
extern Sender lastSender;

// The two flags of the last TC_REQUEST, each 0 or 1.
extern int useLoadServer;
extern int wantReply;

// The secure mode of the request in progress; cleared when a plain file is
// fetched instead.
extern int secureMode;

// 5 when a request starts, 99 while a transfer child runs, then its result.
inline constexpr int kTransferIdle = 5;
inline constexpr int kTransferRunning = 99;
extern int transferState;
extern pid_t transferPid;

// The server list: addresses in network byte order, 0 for an empty slot.
extern uint32_t tftpList[MAX_TFTP_SERVERS];
// Per slot: 9 secure, 10 not secure, 11 not found, 1 look-up failed, 0 unusable.
extern int classification[MAX_TFTP_SERVERS];
// Per slot: 11 when the slot's server timed out, else 0. They outlive a request.
inline constexpr int kTimedOut = 11;
extern int timeoutMark[MAX_TFTP_SERVERS];

// The request socket.
extern int requestSock;

}  // namespace fetchd
