// The result for a requester that started the transfer through linkd's
// command queue: one INETD_CMD_TFTPRSP message on INETD_MESSAGE_QUE, which
// linkd forwards to the requester.
#pragma once

namespace tftp {

// Sends {6, status} with the requester id as the message type. Nothing for
// requester 0; a missing queue or a failed send is logged.
void send_status_response(long requester, int status);

}  // namespace tftp
