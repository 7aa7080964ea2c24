// The content the scripted TFTP peer serves: byte i of every generated file
// is content_byte(i). Header-only and shared by the peer and the tests, so
// a test knows what a whole transfer must have written. Each 512-byte block
// differs from its neighbours, so a block written twice or skipped shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testbed::tftp {

inline uint8_t content_byte(size_t offset) {
    return static_cast<uint8_t>(offset * 7 + (offset >> 9) * 13 + 5);
}

inline std::string content(size_t offset, size_t length) {
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(content_byte(offset + i));
    return out;
}

}  // namespace testbed::tftp
