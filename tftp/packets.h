// The TFTP packets this program sends and reads (all 16-bit fields in
// network byte order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tftp {

enum Opcode : uint16_t { kRrq = 1, kData = 3, kAck = 4, kError = 5 };

inline constexpr size_t kHeaderSize = 4;  // opcode and block number (or error code)
inline constexpr size_t kBlockSize = 512;
inline constexpr size_t kMaxDataPacket = kHeaderSize + kBlockSize;  // 516

using Packet = std::vector<uint8_t>;

// opcode 1; name; NUL; "octet"; NUL.
Packet make_rrq(std::string_view file);
// opcode 4; block.
Packet make_ack(uint16_t block);
// opcode 5; code; message; NUL: 4 + length + 1 bytes.
Packet make_error(uint16_t code, std::string_view message);

inline uint16_t read_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// What a received ERROR packet says. Packets of fewer than 4 bytes carry no
// code (0); the message ends at its NUL or at the end of the packet.
struct ErrorPacket {
    uint16_t code = 0;
    std::string message;
};
ErrorPacket read_error(const uint8_t *packet, size_t length);

}  // namespace tftp
