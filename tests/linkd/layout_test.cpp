// The command message as the daemon's type lays it out, held against the
// peers' own offset table (testbed/common/inetd_wire.h), for this ABI; the
// type's static assertions hold both ABIs at compile time.
#include <gtest/gtest.h>

#include <cstring>

#include "linkd/inetd_cmd.h"
#include "testbed/common/inetd_wire.h"

namespace wire = testbed::inetd;

namespace {

// Where a field of msg lies among the bytes after mtype.
size_t body_offset(const InetdCmdMsg &msg, const void *field) {
    // Measured from code because mtype is a long, whose size differs between ABIs; the bytes after
    // it are laid out alike.
    return static_cast<size_t>(static_cast<const char *>(field) -
                               reinterpret_cast<const char *>(&msg.code));
}

TEST(CommandLayout, FieldsSitWhereThePeersPutThem) {
    InetdCmdMsg m{};
    EXPECT_EQ(body_offset(m, &m.code), wire::kCode);
    EXPECT_EQ(body_offset(m, &m.payload.value), wire::kPayload);
    EXPECT_EQ(body_offset(m, &m.payload.record), wire::kPayload);
    EXPECT_EQ(body_offset(m, &m.payload.exit.status), 8u) << "handset offset 12";
    // These offsets count from the start of the handset's message, with its four-byte mtype, hence
    // the + 4 in the comparison. Ping's target lies at 8 in the body and so at 12 here.
    struct Field {
        const void *at;
        size_t handset_offset;
    } tftp[] = {{m.payload.tftp.requesterId, 8}, {m.payload.tftp.text16, 16},
                {m.payload.tftp.text24, 24},     {m.payload.tftp.server, 32},
                {m.payload.tftp.remoteFile, 96}, {m.payload.tftp.localPath, 351},
                {m.payload.ping.requesterId, 8}, {m.payload.ping.target, 12}};
    for (const auto &f : tftp) EXPECT_EQ(body_offset(m, f.at) + 4, f.handset_offset);
    // 161 bytes, the length at which a path without a NUL is cut.
    EXPECT_EQ(sizeof m.payload.tftp.localPath, 512u - 351u) << "to the end of the 512 bytes";
    EXPECT_EQ(wire::kMaxBody, static_cast<size_t>(INETD_CMD_BODY_MAX));
}

// Writes the fields at the peers' offsets and reads them through the daemon's type. The values
// differ, so a field read from a neighbour's place would not match.
TEST(CommandLayout, ARecordPassesThroughAtItsPeersOffsets) {
    wire::Message w = wire::message(1234, wire::kDhcpInfo);
    unsigned char *r = w.body + wire::kPayload;
    wire::put32(r + wire::record::kState, wire::record::kBound);
    wire::put32(r + wire::record::kStatus, 0x12300002);
    wire::put32(r + wire::record::kAddress, 0x1402000c);
    // 12 bytes are three 32-bit words, so this is moreRouters[3].
    wire::put32(r + wire::record::kMoreRouters + 12, 0x05020000);
    // Eleven characters and the NUL.
    memcpy(r + wire::record::kDomain, "example.org", 12);
    InetdCmdMsg m{};
    // The copy below starts at code and runs across several members, so the rest of the struct
    // must be large enough for a whole body.
    static_assert(sizeof w.body <= sizeof m - offsetof(InetdCmdMsg, code));
    memcpy(&m.code, w.body, sizeof w.body);
    EXPECT_EQ(m.code, INETD_CMD_DHCP_INFO);
    EXPECT_EQ(m.payload.record.dhcpState, static_cast<uint32_t>(BOUND));
    EXPECT_EQ(m.payload.record.statusBits, 0x12300002u);
    EXPECT_EQ(m.payload.record.ipAddress, 0x1402000cu);
    EXPECT_EQ(m.payload.record.moreRouters[3], 0x05020000u);
    EXPECT_STREQ(m.payload.record.domainName, "example.org");
}

TEST(CommandNames, EveryHandledCodeHasItsNameAndOthersAnUnknownOne) {
    EXPECT_STREQ(inetdCmdName(0), "INETD_CMD_NONE");
    EXPECT_STREQ(inetdCmdName(6), "INETD_CMD_TFTPRSP");
    EXPECT_STREQ(inetdCmdName(36), "INETD_CMD_SIGINFO");
    EXPECT_STREQ(inetdCmdName(38), "INETD_CMD_VQN_NEIGHBOR");
    EXPECT_STREQ(inetdCmdName(60), "INETD_CMD_SIGIPCFG");
    EXPECT_STREQ(inetdCmdName(62), "INETD_CMD_DNS_RETBYSRV");
    // 37 is a hole inside the table, 63 follows the highest code named above, and the last two lie
    // far outside at either end.
    for (int32_t code : {37, 63, -1, 1 << 30})
        EXPECT_STREQ(inetdCmdName(code), "INETD_CMD_UNKNOWN");
    for (int32_t code = 0; code < INETD_CMD_COUNT; ++code) {
        if (code == 37) continue;
        // Must stop the test on a null entry, since strncmp below would read through it. The 10
        // there is the length of "INETD_CMD_".
        ASSERT_NE(inetdCmdNames[code], nullptr) << code;
        EXPECT_EQ(strncmp(inetdCmdNames[code], "INETD_CMD_", 10), 0) << code;
    }
}

}  // namespace
