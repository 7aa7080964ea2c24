// One read transfer: the socket, the server's transfer ID, the lock-step
// state, and the packets the program sends.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "lib4619/common/unique_fd.h"
#include "tftp/local_file.h"
#include "tftp/packets.h"

namespace tftp {

inline constexpr int kRetransmissions = 5;
inline constexpr int kTimeoutSeconds = 4;

struct Transfer {
    l4619::UniqueFd sock;
    // The server: port 69 until the first answer from its address, then the
    // answer's port, the server's transfer ID, and the socket is connected.
    sockaddr_in server{};
    bool adopted = false;
    uint16_t expected = 1;  // next block; the 8 MiB limit keeps it below 16386
    Packet last;            // for retransmission
    int retries = kRetransmissions;
    unsigned outOfSequence = 0;
    int bytes = 0;
};

// Sends ACK for block (as received) to the server's transfer ID, keeps it as
// the last packet and resets the retry counter.
void tftpSendAck(Transfer &t, uint16_t block);
// Sends ERROR with code and message and keeps it as the last packet.
void tftpSenErr(Transfer &t, uint16_t code, const char *message);
// After a time-out: sends the last packet again and returns 0, or returns -1
// when no retry is left.
int tftpTmrExp(Transfer &t);

// Sends the read request to port 69 of the server and keeps it as the last
// packet; a failed send is left to the retransmission.
void send_request(Transfer &t, const char *srcFile);

// The receive loop, from the read request to the end of the transfer.
// Returns the exit status; the file is removed where the transfer's failure
// calls for it, and stays open (for its owner) after a whole transfer.
int receive_file(Transfer &t, LocalFile &file, const char *prog);

}  // namespace tftp
