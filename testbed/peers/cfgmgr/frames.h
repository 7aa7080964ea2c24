// The configuration manager's side of the wire: cutting a client's byte
// stream into frames, and the reply to a request that wants one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct Frame {
    int32_t type = 0;
    int32_t len = 0;
    std::vector<uint8_t> payload;  // exactly len bytes
    // Payload word i (little-endian), 0 past the end.
    int32_t word(size_t i) const;
};

// Collects what a client sends and hands out whole frames. A length outside
// 0..256 cannot be resynchronised: the reader reports it and the connection
// is dropped.
class FrameReader {
public:
    enum class Result { frame, need_more, bad };
    void feed(const uint8_t *data, size_t n);
    Result next(Frame &out, std::string &why);
    size_t pending() const { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
};

// Requests the library waits on (export, import, reset, XML export and
// import); the notices (1 and 2) are never answered.
bool wants_reply(int32_t type);
bool is_notice(int32_t type);

// {7, 4, result}.
std::array<uint8_t, 12> encode_reply(int32_t result);

}  // namespace standin
