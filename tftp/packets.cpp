/*
 * Builds outgoing packets by appending fields in wire order to a byte vector, and takes a received
 * ERROR packet apart.
 */
#include "tftp/packets.h"

#include <cstring>

namespace tftp {

namespace {

void put_u16(Packet &p, uint16_t v) {
    // High byte first whatever the host's byte order: 0x0102 is appended as 01 02.
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
}

void put_text(Packet &p, std::string_view text) {
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
}

}  // namespace

Packet make_rrq(std::string_view file) {
    Packet p;
    put_u16(p, kRrq);
    put_text(p, file);
    put_text(p, "octet");
    return p;
}

Packet make_ack(uint16_t block) {
    Packet p;
    put_u16(p, kAck);
    put_u16(p, block);
    return p;
}

Packet make_error(uint16_t code, std::string_view message) {
    Packet p;
    put_u16(p, kError);
    put_u16(p, code);
    put_text(p, message);
    return p;
}

ErrorPacket read_error(const uint8_t *packet, size_t length) {
    ErrorPacket e;
    if (length < kHeaderSize) return e;
    e.code = read_u16(packet + 2);
    const char *text = reinterpret_cast<const char *>(packet + kHeaderSize);
    // The bound keeps the scan inside the packet when no NUL ends the message; a length of exactly
    // 4 gives an empty message.
    e.message.assign(text, strnlen(text, length - kHeaderSize));
    return e;
}

}  // namespace tftp
