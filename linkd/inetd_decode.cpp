/*
 * Turns raw queue bytes into a command message and takes texts and numbers out of it without
 * reading past what arrived. receivedCommand records the clipped length, and textField checks each
 * field against it.
 */
#include "linkd/inetd_decode.h"

#include <climits>
#include <cstring>

namespace linkd {

ReceivedCmd receivedCommand(long mtype, const void *body, size_t n) {
    ReceivedCmd cmd;
    cmd.msg.mtype = mtype;
    const size_t most = INETD_CMD_BODY_MAX;
    // Clips to 508 bytes, the room from code to the end of the message.
    cmd.length = n < most ? n : most;
    memcpy(reinterpret_cast<unsigned char *>(&cmd.msg) + offsetof(InetdCmdMsg, code), body,
           cmd.length);
    return cmd;
}

// Counts from the code onwards, its 4 bytes included: EXIT needs code, unused word and status, so
// 12. Text commands need only 4, as missing texts come out empty.
size_t minimumLength(int32_t code) {
    switch (code) {
        case INETD_CMD_EXIT:
            return 12;
        case INETD_CMD_SIGNAL:
        case INETD_CMD_DHCP_GET:
        case INETD_CMD_TFTPRSP:
        case INETD_CMD_PING_RSP:
        case INETD_CMD_TOS_SET:
            return 8;
        case INETD_CMD_DHCP_INFO:
            return 4 + sizeof(NetworkConfigRecord);
        default:
            return 4;
    }
}

// The field must point into cmd.msg. If 40 bytes arrived, the TFTP server text at offset 28 has 12
// left of its 64, and the string ends there or at an earlier NUL.
std::string textField(const ReceivedCmd &cmd, const char *field, size_t size) {
    const auto *start = reinterpret_cast<const char *>(&cmd.msg.code);
    size_t offset = static_cast<size_t>(field - start);
    if (offset >= cmd.length) return {};
    size_t available = cmd.length - offset;
    if (available < size) size = available;
    return std::string(field, strnlen(field, size));
}

TftpRequest tftpRequest(const ReceivedCmd &cmd) {
    const InetdTftpPayload &p = cmd.msg.payload.tftp;
    return {textField(cmd, p.requesterId, sizeof p.requesterId),
            textField(cmd, p.text16, sizeof p.text16),
            textField(cmd, p.text24, sizeof p.text24),
            textField(cmd, p.server, sizeof p.server),
            textField(cmd, p.remoteFile, sizeof p.remoteFile),
            textField(cmd, p.localPath, sizeof p.localPath)};
}

PingRequest pingRequest(const ReceivedCmd &cmd) {
    const InetdPingPayload &p = cmd.msg.payload.ping;
    // An id may fill all 4 bytes without a NUL, as "1234" does; the size bounds it.
    return {textField(cmd, p.requesterId, sizeof p.requesterId),
            textField(cmd, p.target, sizeof p.target)};
}

// Reads optional blanks, a sign and digits, and stops at the first other character: "812\n" gives
// 812. A minus sign is kept, so callers must reject negative results themselves.
pid_t pidFromText(const char *text, size_t n) {
    size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = i < n && text[i] == '-';
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    long value = 0;
    bool digits = false;
    // Digits beyond what a pid holds make no pid at all rather than a
    // wrapped one.
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return 0;
    }
    if (!digits) return 0;
    return static_cast<pid_t>(negative ? -value : value);
}

}  // namespace linkd
