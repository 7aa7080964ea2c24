// The services that read the configuration store, against the configuration
// manager stand-in's store and the wireless library stand-in.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "lib4619/system/device_info.h"
#include "lib4619/system/network_services.h"
#include "testbed/lib/wlan_stub.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;

// Runs the store-backed services against records that each test sets through standin(), with a
// wireless library stub that records calls and can be told what to return. The stub is a fixture
// member, so every test starts with a new one. A test sets the record first, calls the service,
// then looks at the result, the global product id or the stub's trace.
class StoreServices : public cfgtest::StoreTest {
  protected:
    testbed::WlanStub wlan_;
};

TEST_F(StoreServices, TheProductIdComesFromTheManufacturingRecord) {
    char *id = nullptr;
    EXPECT_EQ(getProductID(&id), 0);
    EXPECT_EQ(id, gTheProductID);
    EXPECT_STREQ(gTheProductID, "HS4619") << "the fixture's record";

    standin().set("mfginfo 0 text \"HX-4619WXYZ-EXTRA\"");
    EXPECT_EQ(getProductID(&id), 0);
    EXPECT_STREQ(gTheProductID, "HX-4619WXYZ") << "at most 11 characters";

    // Twelve bytes without a NUL in the record: still 11 and the NUL.
    standin().set("mfginfo 0 hex 414243444546474849505152");
    // The caller may pass null: the global is refreshed all the same.
    EXPECT_EQ(getProductID(nullptr), 0);
    EXPECT_STREQ(gTheProductID, "ABCDEFGHIPQ");
}

// A double near today's epoch seconds resolves only some tenths of a microsecond, which is why the
// comparisons below allow 1e-6.
double realtime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(StoreServices, TheRadioStaysActiveFromNowOnWhileAProfileIsSelected) {
    standin().set("status 44 i32 2");
    // The service reads the clock somewhere between the two readings, so its instant must lie
    // between before + 1.5 and after + 1.5 seconds.
    double before = realtime();
    EXPECT_EQ(incrWlanActiveTimeStatus(1500), 1);
    double after = realtime();
    auto calls = wlan_.texts();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].rfind("wlanAPI_make_wlan_active_nsec ", 0), 0u) << calls[0];
    std::string instant = calls[0].substr(calls[0].find(' ') + 1);
    // The point and nine digits make 10 characters; a fraction printed without leading zeros would
    // be shorter and read as a different time.
    ASSERT_EQ(instant.size() - instant.find('.'), 10u) << "nine digits of nanoseconds: " << instant;
    double until = atof(instant.c_str());
    EXPECT_GE(until, before + 1.5 - 1e-6);
    EXPECT_LE(until, after + 1.5 + 1e-6);

    wlan_.set_result("wlanAPI_make_wlan_active_nsec", 5);
    EXPECT_EQ(incrWlanActiveTimeStatus(10), 0) << "the library refused";

    // The earlier calls must leave the trace, or the emptiness check below would fail on them.
    wlan_.clear_trace();
    standin().set("status 44 i32 -1");
    EXPECT_EQ(incrWlanActiveTimeStatus(1500), 0);
    EXPECT_TRUE(wlan_.texts().empty()) << "no profile selected: the radio is not asked";
}

TEST_F(StoreServices, TheMacAddressIsTwelveUpperCaseDigits) {
    // The wireless library stand-in reads the address of tiwlan0.
    testbed::Child add =
        testbed::Child::spawn({"/sbin/ip", "link", "add", "tiwlan0", "address", "02:00:5e:a0:0b:c7",
                               "type", "veth", "peer", "name", "lan0"});
    ASSERT_EQ(add.wait(), 0);
    // Twelve digits and the NUL fill the 13 bytes exactly; the colons are left out.
    char mac[13] = "untouched!!";
    EXPECT_EQ(getWLANMacAddress(mac), 0);
    EXPECT_STREQ(mac, "02005EA00BC7");

    wlan_.set_result("wlanAPI_get_macAddr", 1);
    char none[13] = "untouched!!";
    // The result is 0 here as well, so only the unchanged buffer shows that no address was read.
    EXPECT_EQ(getWLANMacAddress(none), 0);
    EXPECT_STREQ(none, "untouched!!");
    // Removing one end of a veth pair removes its peer, lan0, too.
    testbed::Child::spawn({"/sbin/ip", "link", "del", "tiwlan0"}).wait();
}

}  // namespace
