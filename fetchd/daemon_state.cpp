/*
 * Holds the start-up values of the state the daemon's code shares.
 */
#include "fetchd/daemon_state.h"

namespace fetchd {

// Null until main has bound the socket.
FetchRequest *request = nullptr;
Sender lastSender;
int useLoadServer = 0;
int wantReply = 0;
int secureMode = 0;
int transferState = kTransferIdle;
pid_t transferPid = 0;
uint32_t tftpList[MAX_TFTP_SERVERS] = {};
int classification[MAX_TFTP_SERVERS] = {};
int timeoutMark[MAX_TFTP_SERVERS] = {};
// No descriptor until main opens one.
int requestSock = -1;

}  // namespace fetchd
