// The wireless library stand-in: what the handset's code passes it must show
// in the trace exactly, the answers a test sets must come back, and the
// hardware address must be the interface's own.
#include "platform/wlan/wlan.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"
#include "testbed/lib/wlan_stub.h"

using testbed::Child;
using testbed::WlanStub;

namespace {

unsigned int addr(const char *dotted) {
    return inet_addr(dotted);
}

// The call is stored, not made, so that the loop can clear the trace just before it runs.
struct TraceCase {
    const char *what;
    std::function<int()> call;
    std::string line;
};

// Runs ip directly with an argument list, so no shell splits or expands the words. The result is
// the command's wait status, 0 on success.
int run_ip(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Child::spawn(argv).wait();
}

}  // namespace

TEST(WlanStandin, TracesEachCallWithItsArguments) {
    WlanStub wlan;
    // The nanoseconds must be traced with leading zeros to nine digits: 5000 becomes .000005000,
    // where a plain print would read as half a second.
    timespec until{1700000123, 5000};
    std::vector<TraceCase> cases = {
        {"init", [] { return wlanAPI_init("linkd"); }, "wlanAPI_init linkd"},
        {"deinit", [] { return wlanAPI_deinit(); }, "wlanAPI_deinit"},
        {"address in network order", [] { return wlanAPI_set_ipv4address(addr("192.0.2.10")); },
         "wlanAPI_set_ipv4address 192.0.2.10"},
        {"active until", [&] { return wlanAPI_make_wlan_active_nsec(&until); },
         "wlanAPI_make_wlan_active_nsec 1700000123.000005000"},
        {"call active", [] { return wlanAPI_update_call_status_callActive(1); },
         "wlanAPI_update_call_status_callActive 1"},
        {"voice activity", [] { return wlanAPI_update_call_status_vad(0); },
         "wlanAPI_update_call_status_vad 0"},
        {"user interface", [] { return wlanAPI_set_user_interface(-1); },
         "wlanAPI_set_user_interface -1"},
        {"receive classifier",
         [] {
             // Ports are passed as plain host-order numbers and traced unchanged, unlike the two
             // addresses before them, which are in network order.
             return wlanAPI_add_rx_classifier(addr("192.0.2.10"), addr("192.0.2.1"), 40001, 5060, 6,
                                              4, 11);
         },
         "wlanAPI_add_rx_classifier 192.0.2.10 192.0.2.1 40001 5060 6 4 11"},
        {"transmit classifier",
         [] { return wlanAPI_add_tx_classifier(addr("192.0.2.1"), 5060, 4, 12); },
         "wlanAPI_add_tx_classifier 192.0.2.1 5060 4 12"},
        {"remove receive", [] { return wlanAPI_remove_rx_classifier(11); },
         "wlanAPI_remove_rx_classifier 11"},
        {"remove transmit", [] { return wlanAPI_remove_tx_classifier(12); },
         "wlanAPI_remove_tx_classifier 12"},
        {"a name that would break the line", [] { return wlanAPI_init("two words\nx"); },
         "wlanAPI_init two?words?x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start from an empty trace, or the count of one call below would include
        // earlier cases.
        wlan.clear_trace();
        EXPECT_EQ(c.call(), 0);
        auto calls = wlan.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].pid, getpid());
        // In the last case the space and the newline each become '?', so an argument can neither
        // split into two words nor start a new line.
        EXPECT_EQ(calls[0].text, c.line);
    }
}

TEST(WlanStandin, ProfileIsTracedWholeInHex) {
    WlanStub wlan;
    // All zero apart from marks at the start, at offset 5 and in the last byte, so a shifted or
    // shortened trace shows.
    std::array<unsigned char, 1184> profile{};
    profile[0] = 0xab;
    memcpy(&profile[5], "lab-ssid", 8);
    profile[1183] = 0x7f;
    EXPECT_EQ(wlanAPI_update_profile(profile.data()), 0);
    auto texts = wlan.texts();
    ASSERT_EQ(texts.size(), 1u);
    std::string hex = texts[0].substr(strlen("wlanAPI_update_profile "));
    // Two digits a byte: 1184 bytes give 2368 digits, so zero bytes must not end the trace early.
    ASSERT_EQ(hex.size(), 2 * profile.size());
    // 26 digits cover 13 bytes: ab, four zeros and the eight letters of the name.
    EXPECT_EQ(hex.substr(0, 26), "ab000000006c61622d73736964");
    EXPECT_EQ(hex.substr(hex.size() - 2), "7f");
}

TEST(WlanStandin, ReturnsTheResultsATestSets) {
    WlanStub wlan;
    wlan.set_result("wlanAPI_remove_tx_classifier", -3);
    wlan.set_result("wlanAPI_make_wlan_active_nsec", 0x10);
    timespec now{};
    EXPECT_EQ(wlanAPI_remove_tx_classifier(11), -3);
    EXPECT_EQ(wlanAPI_make_wlan_active_nsec(&now), 16);
    EXPECT_EQ(wlanAPI_remove_rx_classifier(11), 0) << "a function with no result set answers 0";
    // A later setting wins, also in a process that was already running.
    auto child = Child::fork([&] {
        // The child is forked while -3 is the result set, so it can see 7 only if it picks up a
        // change made by its parent afterwards.
        testbed::wait_until([] { return wlanAPI_remove_tx_classifier(0) == 7; });
        return wlanAPI_remove_tx_classifier(11) == 7 ? 0 : 1;
    });
    wlan.set_result("wlanAPI_remove_tx_classifier", 7);
    // The child must finish before the results are cleared, or it could miss the 7 it waits for.
    EXPECT_EQ(child.wait(), 0);
    wlan.clear_results();
    EXPECT_EQ(wlanAPI_remove_tx_classifier(11), 0);
}

TEST(WlanStandin, HardwareAddressIsTheWirelessInterfaces) {
    WlanStub wlan;
    unsigned char mac[6];
    memset(mac, 0xee, sizeof mac);
    EXPECT_NE(wlanAPI_get_macAddr(mac), 0) << "no tiwlan0 yet";
    // The failed call must leave the caller's buffer untouched.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(mac), 6), std::string(6, '\xee'));

    // A veth device stands in for the radio. It exists only as a pair, hence the peer, which goes
    // away with it when tiwlan0 is deleted.
    ASSERT_EQ(run_ip({"link", "add", "tiwlan0", "type", "veth", "peer", "name", "tiwlan0-peer"}),
              0);
    ASSERT_EQ(run_ip({"link", "set", "tiwlan0", "address", "02:00:5e:10:20:30"}), 0);
    ASSERT_EQ(wlanAPI_get_macAddr(mac), 0);
    const unsigned char want[6] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
    EXPECT_EQ(memcmp(mac, want, 6), 0);

    // A failure the test sets writes nothing.
    memset(mac, 0xee, sizeof mac);
    // The interface is still there with a good address, so only the result set here can make the
    // next call fail.
    wlan.set_result("wlanAPI_get_macAddr", 1);
    EXPECT_EQ(wlanAPI_get_macAddr(mac), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(mac), 6), std::string(6, '\xee'));
    // The call is traced whether it fails for want of an interface, succeeds or is made to fail.
    EXPECT_EQ(wlan.texts(), (std::vector<std::string>{"wlanAPI_get_macAddr", "wlanAPI_get_macAddr",
                                                      "wlanAPI_get_macAddr"}));
    run_ip({"link", "del", "tiwlan0"});
}

TEST(WlanStandin, ProcessesSharingTheTraceNeverInterleaveLines) {
    WlanStub wlan;
    std::array<unsigned char, 1184> profile;
    profile.fill(0x5a);
    constexpr int kCalls = 200;
    std::vector<Child> writers;
    for (int i = 0; i < 3; ++i)
        writers.push_back(Child::fork([&] {
            // Each line is 23 characters of name and space plus 2368 digits, long enough for a
            // write done in pieces to mix with another process's.
            for (int n = 0; n < kCalls; ++n) wlanAPI_update_profile(profile.data());
            return 0;
        }));
    for (auto &w : writers) ASSERT_EQ(w.wait(), 0);
    auto calls = wlan.calls();
    // The count shows that no line was lost or split. All writers have ended by now, so the trace
    // is complete.
    ASSERT_EQ(calls.size(), 3u * kCalls);
    std::string want = "wlanAPI_update_profile ";
    for (size_t i = 0; i < profile.size(); ++i) want += "5a";
    // All writers send the same text, so one expected line serves for every call, whichever
    // process made it.
    for (const auto &c : calls) ASSERT_EQ(c.text, want);
}
