// Import, export and reset requests against the configuration manager
// stand-in: the frame each sends, what the answer makes of the result, and
// the connection's tear-down and rebinding.
#include "lib4619/config/requests.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;

std::string client_path() { return "/var/libcfg." + std::to_string(getpid()) + ".sd"; }

// A 128-byte half of a file request: the text, then zeros.
std::vector<uint8_t> half(const std::string &text) {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.resize(128, 0);
    return out;
}

// The text comes first and the path second, the reverse of the argument order of importPhoneConfig
// and exportPhoneConfig. Together they make 256 bytes.
std::vector<uint8_t> file_payload(const std::string &text, const std::string &path) {
    auto out = half(text);
    auto second = half(path);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

class Requests : public cfgtest::StoreTest {
  protected:
    void TearDown() override { standin().command("reply-to 4 default"); }
};

// One request and what must come of it: the frame's type and payload, and the line that has to be
// logged exactly once at debug level.
struct RequestCase {
    const char *name;
    std::function<int()> call;
    int32_t type;
    std::vector<uint8_t> payload;
    const char *log;
};

TEST_F(Requests, EachRequestSendsItsFrameAndSucceedsOnResultZero) {
    // File requests carry 256 bytes, and null texts are sent as empty ones. Resets carry a 32-bit
    // reset type, low byte first, so 2 is {2, 0, 0, 0}.
    const RequestCase cases[] = {
        {"import", [] { return importPhoneConfig("/tmp/in.cfg", "site"); }, 4,
         file_payload("site", "/tmp/in.cfg"), "libcfg send message type: import\n"},
        {"export", [] { return exportPhoneConfig("/tmp/out.cfg", "x"); }, 3,
         file_payload("x", "/tmp/out.cfg"), "libcfg send message type: export\n"},
        {"import, no texts", [] { return importPhoneConfig(nullptr, nullptr); }, 4,
         file_payload("", ""), "libcfg send message type: import\n"},
        {"XML import", [] { return importXMLPhoneConfig("/tmp/in.xml"); }, 9,
         file_payload("", "/tmp/in.xml"), "libcfg send message type: xml import\n"},
        {"XML export", [] { return exportXMLPhoneConfig("/tmp/out.xml"); }, 8,
         file_payload("", "/tmp/out.xml"), "libcfg send message type: xml export\n"},
        {"factory defaults", setFactoryDefaults, 5, {0, 0, 0, 0},
         "libcfg send message type: reset  reset_type: 0\n"},
        {"network defaults", setNetworkConfigDefaults, 5, {1, 0, 0, 0},
         "libcfg send message type: reset  reset_type: 1\n"},
        {"user defaults", setUserConfigDefaults, 5, {2, 0, 0, 0},
         "libcfg send message type: reset  reset_type: 2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Frames pile up over the test, so each case compares with the count just before its call.
        // The log is restarted for the same reason.
        size_t before = standin().frames().size();
        restart_log();
        EXPECT_EQ(c.call(), 1);
        auto frames = standin().frames();
        ASSERT_EQ(frames.size(), before + 1);
        const auto &f = frames.back();
        EXPECT_EQ(f.pid, getpid());
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.len, static_cast<int32_t>(c.payload.size()));
        EXPECT_EQ(f.payload, c.payload);
        auto debug = logged(c.log);
        ASSERT_EQ(debug.size(), 1u);
        EXPECT_EQ(debug[0].level(), LOG_DEBUG);
        // The stand-in refuses (-1) a request that breaks the wire layout.
        auto replies = standin().journal("reply");
        ASSERT_FALSE(replies.empty());
        // A journaled reply holds the client's pid, the request type and the result, here 0 for
        // accepted.
        EXPECT_EQ(replies.back(), (std::vector<std::string>{std::to_string(getpid()),
                                                            std::to_string(c.type), "0"}));
    }
}

TEST_F(Requests, AnyResultButZeroFailsAndMinusOneAlsoEndsTheConnection) {
    // Connects first, so that the socket path found after the refusal shows a connection that was
    // kept, not a new one.
    ASSERT_EQ(setUserConfigDefaults(), 1);  // connected
    standin().reply_with(3);
    EXPECT_EQ(setUserConfigDefaults(), 0);
    EXPECT_TRUE(testbed::file_exists(client_path())) << "still connected";

    // The 3 applied to requests in general. Back at 0, only type 4, the import, gets -1, so the
    // export further down (type 3) can succeed.
    standin().reply_with(0);
    standin().command("reply-to 4 -1");
    // Taken before the call, so that an earlier close is not mistaken for this one.
    size_t closes = standin().journal("close").size();
    EXPECT_EQ(importPhoneConfig("/tmp/in.cfg", ""), 0);
    EXPECT_TRUE(testbed::wait_until([&] { return standin().journal("close").size() > closes; }))
        << "the connection was closed";
    EXPECT_FALSE(testbed::file_exists(client_path())) << "and its path removed";

    restart_log();
    EXPECT_EQ(exportPhoneConfig("/tmp/out.cfg", ""), 1) << "the next request connects again";
    // A new bind and a new connect, one line each: the connection dropped after -1 is not reused.
    EXPECT_EQ(logged("libcfg successfully bound to " + client_path() + "\n").size(), 1u);
    EXPECT_EQ(logged("libcfg Connected to cfgmgr socket").size(), 1u);
    auto connects = standin().journal("connect");
    ASSERT_GE(connects.size(), 2u);
    EXPECT_EQ(connects.back(), std::vector<std::string>{std::to_string(getpid())});
}

TEST_F(Requests, LongTextsGoCutTo127CharactersAndTheCallersStringsStay) {
    const std::string path = "/flash0/" + std::string(192, 'p');  // 200 characters
    const std::string text(150, 't');
    // The calls get copies, which are compared with the originals afterwards to show that the
    // cutting is not done in the caller's strings.
    std::string path_copy = path, text_copy = text;
    EXPECT_EQ(importPhoneConfig(path_copy.c_str(), text_copy.c_str()), 1);
    EXPECT_EQ(path_copy, path);
    EXPECT_EQ(text_copy, text);
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u);
    // 127 characters plus one zero byte fill each 128-byte half, so both texts stay terminated in
    // the frame.
    EXPECT_EQ(frames[0].payload, file_payload(text.substr(0, 127), path.substr(0, 127)));
}

TEST_F(Requests, FipsModeIsTheSecuritySettingsByte) {
    // Each value differs from the one before, so a stale result would show, and 2 shows that the
    // byte is returned as it is, not reduced to 0 or 1. Mode 0 looks the same as the result given
    // when the store cannot be read.
    for (int mode : {2, 1, 0}) {
        standin().set("security 152 u8 " + std::to_string(mode));
        EXPECT_EQ(getFipsMode(), mode);
    }
}

}  // namespace
