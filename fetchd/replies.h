// Replies to the requester of the datagram being served.
#pragma once

namespace fetchd {

// Which reply is sent, for its failure line.
enum class Reply { request, server, disk_full };

// Sends the request buffer back to its sender, as many bytes as it sent. A
// requester that is gone or whose socket is full costs only this reply:
// the send never blocks and never raises SIGPIPE. false after logging.
bool send_reply(Reply kind);

// The exit notice: a record whose only nonzero word is status 100, to the
// sender of the last datagram. Its outcome is not looked at.
void notifyRequesterExit();

}  // namespace fetchd
