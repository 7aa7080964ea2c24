// The network daemon's command queue as its peers see it, written down here
// from the message layouts alone (not from the daemon's headers), so a
// layout error on one side shows up against the other. Header-only, for the
// stand-ins and the tests.
//
// A command is a System V message: a long mtype (the requester id; a DHCP
// client's pid), then the code as a 32-bit little-endian word and the
// payload. Offsets below count from the first byte after mtype; on the
// handset (4-byte mtype) they are 4 less than its own message offsets.
#pragma once

#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace testbed::inetd {

constexpr char kQueuePath[] = "/tmp";
constexpr int kQueueLetter = 'e';  // INETD_MESSAGE_QUE, slot 4
constexpr size_t kMaxBody = 508;

// Codes a peer sends or receives.
enum Code : int32_t {
    kExit = 1,
    kSignal = 2,
    kTftp = 3,
    kDhcpInfo = 4,
    kDhcpGet = 5,
    kTftpRsp = 6,
    kPing = 21,
    kPingRsp = 22,
    kTosSet = 41,
};

// Body offsets (after mtype).
constexpr size_t kCode = 0;
constexpr size_t kPayload = 4;

// NetworkConfigRecord, 364 bytes; offsets inside the record.
namespace record {
constexpr size_t kSize = 364;
constexpr size_t kState = 0, kStatus = 4, kAddress = 8, kMask = 12, kRouter1 = 16;
constexpr size_t kDns = 20;  // 8 addresses
constexpr size_t kTftpServer1 = 64, kTftpServer2 = 68;
constexpr size_t kMoreRouters = 80;   // routers 2 to 5
constexpr size_t kDomain = 108;       // 64 bytes
constexpr size_t kServerName1 = 236;  // 64 bytes
constexpr uint32_t kBound = 4, kInit = 1;
constexpr uint32_t kTimeoutErr = 0x2;
}  // namespace record

struct Message {
    long mtype = 0;
    unsigned char body[kMaxBody] = {};
};

inline void put32(unsigned char *at, uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
    at[2] = static_cast<unsigned char>(v >> 16);
    at[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t get32(const unsigned char *at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// A message of code with size bytes after mtype (the code included).
inline Message message(long mtype, int32_t code) {
    Message m;
    m.mtype = mtype;
    put32(m.body + kCode, static_cast<uint32_t>(code));
    return m;
}

// The daemon's queue: its id, or -1.
inline int queue() {
    return msgget(ftok(kQueuePath, kQueueLetter), 0);
}

// Sends size bytes after mtype; 0 or -1.
inline int send(const Message &m, size_t size) {
    int id = queue();
    if (id < 0) return -1;
    return msgsnd(id, &m, size, IPC_NOWAIT);
}

}  // namespace testbed::inetd
