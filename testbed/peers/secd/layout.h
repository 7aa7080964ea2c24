// The security daemon's datagrams as the daemon's side sees them, from the
// handset's description of the protocol rather than the client's headers,
// so a layout error in one cannot hide behind the same error in the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace secd {

constexpr const char kServerPath[] = "/tmp/secSrvrSock";
constexpr const char kControlPath[] = "/var/tmp/secd-standin.ctl";
constexpr const char kJournal[] = "/var/log/testbed/secd";

// Request header: type, reqId, client pid, maxSec.
constexpr size_t kReqType = 0, kReqId = 4, kReqPid = 8, kReqMaxSec = 12, kReqHeader = 16;
// Reply header: type, reqId, status, errCode, subErrCode, errDesc[64].
constexpr size_t kRepType = 0, kRepId = 4, kRepStatus = 8, kRepErrCode = 12, kRepSubErr = 16,
                 kRepErrDesc = 20, kRepHeader = 84, kErrDescLen = 64;

// The largest datagram the stand-in sends: more than the client takes.
constexpr size_t kMaxReply = 2048;

namespace type {
constexpr int kCtlUpdate = 2, kCtlDelete = 3, kLookup = 4, kVerify = 5, kCtlInfo = 6, kCertInfo = 7,
              kCtlItem = 10, kEnrlGet = 13, kEnrlStatus = 16, kRandBytes = 17, kMidletVerify = 21;
}

// LOOKUP_SRVR: request 16 server type, 20 name[64]; reply 84 type, 88
// name[64], 152 result; 156 bytes.
constexpr size_t kLookupReqType = 16, kLookupReqName = 20, kNameLen = 64;
constexpr size_t kLookupRepType = 84, kLookupRepName = 88, kLookupRepResult = 152, kLookupRep = 156;

// VERIFY_FILE: request 16 path[128], 144 expected name[128], 272 expect
// encrypted; reply 84 path, 212 expected name, 340 result; 344 bytes.
constexpr size_t kPathLen = 128;
constexpr size_t kVerifyReqPath = 16, kVerifyReqExpected = 144, kVerifyReqEncr = 272;
constexpr size_t kVerifyRepPath = 84, kVerifyRepExpected = 212, kVerifyRepResult = 340,
                 kVerifyRep = 344;

// CTL_UPDATE reply: 84 update result; 88 bytes.
constexpr size_t kUpdateRepResult = 84, kUpdateRep = 88;

// CTL_ITEM: request 16 index; reply 84 index, 88 has item, 92 item type, 96
// ip[32], 128 dns[64], 192 has certificate; 452 bytes.
constexpr size_t kItemReqIndex = 16;
constexpr size_t kItemRepIndex = 84, kItemRepHas = 88, kItemRepType = 92, kItemRepIp = 96,
                 kItemRepDns = 128, kItemRepHasCert = 192, kItemRep = 452;

// MIDLET_VERIFY: request 16 path[128], 144 signature[512], 656 length;
// reply 84 path, 212 signature, 724 length, 728 result; 732 bytes.
constexpr size_t kSigLen = 512;
constexpr size_t kMidletReqPath = 16, kMidletReqSig = 144, kMidletReqSigLen = 656;
constexpr size_t kMidletRepPath = 84, kMidletRepSig = 212, kMidletRepSigLen = 724,
                 kMidletRepResult = 728, kMidletRep = 732;

// Sizes of the other replies, whose payload the stand-in leaves zero but
// for RAND_BYTES's count (84).
constexpr size_t kCtlInfoRep = 312, kCertInfoRep = 332, kEnrlGetRep = 184, kEnrlStatusRep = 112,
                 kRandRep = 344, kRandRepCount = 84;

inline int32_t le32(const std::string &b, size_t at) {
    if (b.size() < at + 4) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return static_cast<int32_t>(v);
}

inline void put_le32(std::string &b, size_t at, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// The text in a field: up to its first NUL, no further than the field and
// what arrived.
inline std::string text_at(const std::string &b, size_t at, size_t width) {
    if (b.size() <= at) return "";
    std::string field = b.substr(at, width);
    return field.substr(0, field.find('\0'));
}

inline void put_bytes(std::string &b, size_t at, const std::string &bytes, size_t width) {
    memcpy(&b[at], bytes.data(), bytes.size() < width ? bytes.size() : width);
}

}  // namespace secd
