/*
 * Cuts a byte stream into frames and builds replies, with integers little-endian whatever the
 * host's order. Bytes go in through feed in pieces of any size; since one piece may complete
 * several frames, next has to be called until it stops returning Result::frame.
 */
#include "testbed/peers/cfgmgr/frames.h"

#include <cstring>

#include "testbed/peers/cfgmgr/layout.h"

namespace standin {

namespace {

int32_t le32(const uint8_t *p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    int32_t s;
    memcpy(&s, &v, sizeof s);
    return s;
}

void put32(uint8_t *p, int32_t v) {
    uint32_t u;
    memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

int32_t Frame::word(size_t i) const {
    // Only complete words count: in a 10-byte payload word 1 ends at byte 8, while word 2 would
    // need 12 and reads as 0.
    if (4 * i + 4 > payload.size()) return 0;
    return le32(payload.data() + 4 * i);
}

void FrameReader::feed(const uint8_t *data, size_t n) { buffer_.insert(buffer_.end(), data, data + n); }

FrameReader::Result FrameReader::next(Frame &out, std::string &why) {
    if (buffer_.size() < kFrameHeader) return Result::need_more;
    int32_t type = le32(buffer_.data());
    int32_t len = le32(buffer_.data() + 4);
    // Has to precede the cast to size_t, which would turn a negative length into a huge one. The
    // bytes stay buffered, so further calls report bad again.
    if (len < 0 || len > kMaxPayload) {
        why = "payload length " + std::to_string(len) + " outside 0..256";
        return Result::bad;
    }
    size_t whole = kFrameHeader + static_cast<size_t>(len);
    if (buffer_.size() < whole) return Result::need_more;
    out.type = type;
    out.len = len;
    out.payload.assign(buffer_.begin() + kFrameHeader, buffer_.begin() + static_cast<long>(whole));
    // Removes just this frame: with len 12 and 25 bytes buffered, 20 go and 5 stay for the next
    // call.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(whole));
    return Result::frame;
}

bool wants_reply(int32_t type) {
    return type == 3 || type == 4 || type == 5 || type == 8 || type == 9;
}

bool is_notice(int32_t type) { return type == 1 || type == 2; }

std::array<uint8_t, 12> encode_reply(int32_t result) {
    std::array<uint8_t, 12> out{};
    put32(out.data(), kReplyType);
    put32(out.data() + 4, 4);
    put32(out.data() + 8, result);
    return out;
}

}  // namespace standin
