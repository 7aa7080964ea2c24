/*
 * Sends the transfer's packets, storing each in t.last first so that a time-out can repeat the
 * same bytes. The request goes to an explicit address; ACKs and errors use plain send, which
 * relies on the socket being connected once the server has answered.
 */
#include "tftp/transfer.h"

#include <sys/socket.h>
#include <syslog.h>

#include <cstdio>

namespace tftp {

namespace {

void keep(Transfer &t, Packet p) {
    t.last = std::move(p);
}

ssize_t send_last(Transfer &t) {
    return send(t.sock.get(), t.last.data(), t.last.size(), 0);
}

ssize_t send_last_to_port_69(Transfer &t) {
    return sendto(t.sock.get(), t.last.data(), t.last.size(), 0,
                  reinterpret_cast<const sockaddr *>(&t.server), sizeof t.server);
}

}  // namespace

void tftpSendAck(Transfer &t, uint16_t block) {
    keep(t, make_ack(block));
    t.retries = kRetransmissions;
    syslog(LOG_DEBUG, "Sending ack for block number=%d", block);
    if (send_last(t) < 0) syslog(LOG_WARNING, "tftpSendAck():send(): failed: %m");
}

void tftpSenErr(Transfer &t, uint16_t code, const char *message) {
    keep(t, make_error(code, message));
    if (send_last(t) < 0) syslog(LOG_WARNING, "tftpSenErr():send(): failed: %m");
}

int tftpTmrExp(Transfer &t) {
    // With 5 retries and 4 seconds each, a silent server gets five resends, and the sixth time-out
    // in a row, after about 24 seconds, returns -1.
    if (t.retries <= 0) return -1;
    // Before the first answer the socket has no peer, so the address must be given.
    if (!t.adopted) {
        if (send_last_to_port_69(t) < 0) syslog(LOG_WARNING, "tftpTmrExp():sendto(): failed: %m");
    } else if (send_last(t) < 0) {
        syslog(LOG_WARNING, "tftpTmrExp():send(): failed: %m");
    }
    syslog(LOG_DEBUG, "Timeout --> retransmit the last packet \n");
    fprintf(stderr, "Timeout --> retransmit the last packet \n");
    // A failed send uses up a retry too, so the loop still ends.
    --t.retries;
    return 0;
}

void send_request(Transfer &t, const char *srcFile) {
    keep(t, make_rrq(srcFile));
    if (send_last_to_port_69(t) < 0) syslog(LOG_ERR, "sendto(): failed: %m");
    t.retries = kRetransmissions;
    t.expected = 1;
}

}  // namespace tftp
