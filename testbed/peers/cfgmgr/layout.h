// The configuration store as the configuration manager lays it out, written
// down here on its own (not taken from the library's headers), so that a
// layout error on one side shows up as a difference instead of hiding behind
// the same error on the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace standin {

constexpr size_t kStoreSize = 56568;
constexpr int kSemaphores = 16;
// ftok("/tmp", 'y') for the segment, ftok("/tmp", 'x') for the semaphores.
constexpr const char kKeyPath[] = "/tmp";
constexpr int kStoreKeyId = 'y';
constexpr int kSemaphoreKeyId = 'x';

// One named region of the store: `slots` records of `size` bytes from
// `offset`, guarded by `semaphore` (-1: read without a lock).
struct Region {
    std::string_view name;
    size_t offset;
    size_t size;
    int slots;
    int semaphore;
};

inline constexpr Region kRegions[] = {
    {"store", 0, kStoreSize, 1, -1},
    {"misc", 4, 120, 1, 4},
    {"profile-name", 124, 64, 4, 1},
    {"wlan", 380, 1184, 4, 0},
    {"prompt-user", 5116, 64, 1, 0},
    {"prompt-password", 5180, 64, 1, 0},
    {"netprofile", 5244, 144, 4, 2},
    {"usb", 5820, 64, 1, 12},
    {"gmode", 5884, 276, 1, 13},
    {"syslog", 7004, 216, 1, 6},
    {"zelp", 7220, 3304, 1, 3},
    {"ui", 10524, 284, 1, 7},
    {"url", 10808, 2064, 1, 8},
    {"security", 12872, 156, 1, 9},
    {"mfginfo", 13028, 156, 1, -1},
    {"mfgvar", 13184, 56, 1, -1},
    {"status", 13240, 260, 1, 11},
    {"wavelink", 13504, 1196, 1, 14},
    {"services", 14700, 41868, 1, 15},
};

inline const Region *find_region(std::string_view name) {
    for (const Region &r : kRegions)
        if (r.name == name) return &r;
    return nullptr;
}

// Store offset of byte `offset` of slot `slot` of region r.
inline size_t store_offset(const Region &r, int slot, size_t offset) {
    return r.offset + static_cast<size_t>(slot) * r.size + offset;
}

// The wire: a frame is int32 type, int32 len, then len payload bytes (at
// most 256); a reply is {7, 4, result}.
constexpr size_t kFrameHeader = 8;
constexpr int32_t kMaxPayload = 256;
constexpr int32_t kReplyType = 7;
constexpr const char kServerPath[] = "/var/cfgmgr.sd";

}  // namespace standin
