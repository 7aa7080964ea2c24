// The status setters against the real store (the configuration manager
// stand-in's) and the event manager stand-in: what each writes, what it
// announces, and that the wireless library hears first.
#include "lib4619/config/status.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib4619/config/store.h"
#include "testbed/lib/wlan_stub.h"
#include "tests/lib4619/config/announcements.h"
#include "tests/lib4619/config/standin.h"

namespace {

using announcements::config;
using announcements::Event;
using announcements::until_fence;
using testbed::Child;
using testbed::EvmgrJournal;

testbed::Evmgr &evmgr() {
    static auto e = std::make_unique<testbed::Evmgr>();
    return *e;
}

class StatusSetters : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        evmgr();
        wlan_.clear_trace();
        events_ = EvmgrJournal::mark();
    }
    // Each call moves events_ on, so a second call in the same test returns just what was
    // announced after the first.
    std::vector<Event> announced() { return until_fence(events_); }
    // Offsets are in bytes from the start of the status record, so neighbouring 32-bit words are 4
    // apart.
    int32_t status_word(size_t offset) { return cfgtest::standin().i32("status", 0, offset); }
    void set_status_word(size_t offset, int32_t value) {
        cfgtest::standin().set("status " + std::to_string(offset) + " i32 " + std::to_string(value));
    }

    testbed::WlanStub wlan_;
    size_t events_ = 0;
};

struct FlagCase {
    const char *name;
    int (*set)(int);
    // A mask within the flags word at offset 48, not a bit number.
    int32_t bit;
    const char *wlan;  // the wireless library's call, or null
};

const FlagCase kFlags[] = {
    {"call active", setCallStateStatus, 0x1, "wlanAPI_update_call_status_callActive"},
    {"RTP out", setRTPOutStatus, 0x2, nullptr},
    {"RTP in", setRTPInStatus, 0x4, nullptr},
    {"voice activity", setVADStatus, 0x8, "wlanAPI_update_call_status_vad"},
    {"multicast", setMulticastStatus, 0x10, nullptr},
};

// For the 0x2 row the word goes 0x100, 0x102, 0x102, 0x100, 0x100 over the four calls. Two of them
// change it, giving the events {19, 0x102} and {19, 0x100}.
TEST_F(StatusSetters, FlagsAnnounceOnlyRealChangesWithTheWholeFlagsWord) {
    constexpr int32_t kOther = 0x100;  // a bit no setter owns, kept through every change
    for (const auto &c : kFlags) {
        SCOPED_TRACE(c.name);
        set_status_word(48, kOther);
        wlan_.clear_trace();

        EXPECT_EQ(c.set(1), 1);
        EXPECT_EQ(status_word(48), kOther | c.bit);
        // 7 has to be reduced to the row's own bit: or-ed in as it is, it would also raise 0x1,
        // 0x2 and 0x4, which belong to other setters.
        EXPECT_EQ(c.set(7), 1) << "any non-zero value sets";
        EXPECT_EQ(c.set(0), 1);
        EXPECT_EQ(c.set(0), 1) << "clearing a clear flag";
        EXPECT_EQ(status_word(48), kOther);

        EXPECT_EQ(announced(), (std::vector<Event>{config({19, kOther | c.bit}), config({19, kOther})}));
        std::vector<std::string> told;
        // The library is given the caller's raw argument, hence " 7" and not " 1". Rows without a
        // call expect an empty trace.
        if (c.wlan)
            for (const char *v : {" 1", " 7", " 0", " 0"}) told.push_back(std::string(c.wlan) + v);
        EXPECT_EQ(wlan_.texts(getpid()), told) << "told on every call, changed or not";
    }
}

struct FieldCase {
    const char *name;
    int (*set)(int);
    size_t offset;
    // First word of the announcement; the new value follows it.
    int32_t code;
    const char *wlan;
};

const FieldCase kFields[] = {
    {"RTP streams", setRTPStreamsStatus, 52, 20, nullptr},
    {"DSP channels", setDSPChannelsStatus, 56, 21, nullptr},
    {"UI active", setUIActiveStatus, 60, 22, "wlanAPI_set_user_interface"},
    {"TOS value", setTOSValueStatus, 64, 23, nullptr},
    {"DSP active", setDSPActiveStatus, 68, 24, nullptr},
    {"DTIM period", setDTIMPeriodStatus, 104, 28, nullptr},
    {"preserve syslog", setPreserveSyslogStatus, 172, 30, nullptr},
    {"signal strength", setSignalStrengthStatus, 176, 31, nullptr},
    {"decryption status", setCfgDecryptStatus, 180, 33, nullptr},
    {"try roaming", setTryRoamingStatus, 256, 36, nullptr},
};

TEST_F(StatusSetters, PlainFieldsAnnounceTheirCodeAndNewValue) {
    for (const auto &c : kFields) {
        SCOPED_TRACE(c.name);
        // Starting from 0 makes the first 41 a real change. The sequence 0, 41, 41, -7 then holds
        // two changes, and the repeated 41 has to stay silent.
        set_status_word(c.offset, 0);
        wlan_.clear_trace();

        EXPECT_EQ(c.set(41), 1);
        EXPECT_EQ(c.set(41), 1);
        EXPECT_EQ(c.set(-7), 1);
        EXPECT_EQ(status_word(c.offset), -7);
        EXPECT_EQ(status_word(48), 0) << "only its own field";

        EXPECT_EQ(announced(), (std::vector<Event>{config({c.code, 41}), config({c.code, -7})}));
        std::vector<std::string> told;
        if (c.wlan)
            for (const char *v : {" 41", " 41", " -7"}) told.push_back(std::string(c.wlan) + v);
        EXPECT_EQ(wlan_.texts(getpid()), told);
    }
}

// The setter treats the profile number and its details separately: a changed number decides
// whether an event goes out, while details are written whenever a pointer is given.
TEST_F(StatusSetters, SelectedProfileDetailsAreStoredEvenWhenTheProfileStays) {
    ASSERT_EQ(status_word(44), 1) << "the fixture selects profile 1";
    const int details[4] = {11, 12, 13, 14};
    EXPECT_EQ(setSelectedProfileStatus(1, details, 4), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(status_word(88 + 4 * i), details[i]);
    EXPECT_EQ(announced(), std::vector<Event>{}) << "same profile: stored, not announced";

    const int next[4] = {21, 22, 23, 24};
    // The count limits the announcement and not the store: with n = 2 the setter still reads four
    // ints, so a caller's array must hold at least four.
    EXPECT_EQ(setSelectedProfileStatus(2, next, 2), 1);
    EXPECT_EQ(status_word(44), 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(status_word(88 + 4 * i), next[i]) << "all four stored";
    EXPECT_EQ(announced(), std::vector<Event>{config({15, 2, 21, 22})}) << "the first n announced";

    // A negative profile is logged as an error, yet it is stored and announced like any other and
    // the call still returns 1.
    EXPECT_EQ(setSelectedProfileStatus(-1, nullptr, 0), 1);
    EXPECT_EQ(status_word(44), -1);
    EXPECT_EQ(status_word(88), 21) << "no details given, none changed";
    EXPECT_EQ(announced(), std::vector<Event>{config({15, -1})});
    auto errors = logged("Set SelectedProfile to -1\n");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level(), LOG_ERR);
}

// The code and the profile number take two words of the announcement, so 19 details make 21 words
// and 18 make exactly 20.
TEST_F(StatusSetters, AnAnnouncementOfMoreThanTwentyWordsIsNotSent) {
    int details[19];
    for (int i = 0; i < 19; ++i) details[i] = 100 + i;
    EXPECT_EQ(setSelectedProfileStatus(3, details, 19), 1);
    EXPECT_EQ(status_word(44), 3) << "stored all the same";
    EXPECT_EQ(announced(), std::vector<Event>{});

    // Profile 0 differs from the 3 stored above. Repeating 3 would give no event whatever the
    // length, and the limit would go untested.
    EXPECT_EQ(setSelectedProfileStatus(0, details, 18), 1);
    std::vector<int32_t> words{15, 0};
    for (int i = 0; i < 18; ++i) words.push_back(details[i]);
    EXPECT_EQ(announced(), std::vector<Event>{config(words)}) << "twenty words go";
}

TEST_F(StatusSetters, TftpStatusTakesItsElevenWordsAndAnnouncesTheCodeAlone) {
    StatusInfo s{};
    // Starting from the stored record keeps the untouched words equal to the store, so each call
    // below differs just where the test changes something.
    ASSERT_EQ(getStatusInfo(&s), 1);
    s.tftpStatus[7] = 555;
    s.flags = 0x1f;  // not a TFTP word: must stay as stored
    s.loadServer = 0x0902000a;
    EXPECT_EQ(setTftpStatus(&s), 1);
    EXPECT_EQ(status_word(28), 555);
    EXPECT_EQ(status_word(48), 0);
    EXPECT_EQ(status_word(76), 0);
    EXPECT_EQ(setTftpStatus(&s), 1) << "nothing new";
    // Two words change in one call, at offsets 0 and 40, and they share a single event. With the
    // earlier change to word 7 that makes two events for three calls.
    s.tftpStatus[0] = 1;
    s.tftpStatus[10] = 2;
    EXPECT_EQ(setTftpStatus(&s), 1);
    EXPECT_EQ(status_word(0), 1);
    EXPECT_EQ(status_word(40), 2);
    EXPECT_EQ(announced(), (std::vector<Event>{config({14}), config({14})}));
    EXPECT_EQ(setTftpStatus(nullptr), 0);
}

TEST_F(StatusSetters, LoadServerAndLedWordsAreStoredWithoutAnnouncement) {
    StatusInfo s{};
    s.loadServer = 0x0902000a;
    // A decoy: the setter receives a whole StatusInfo and must not copy this word along with the
    // load server.
    s.tftpStatus[0] = 99;
    EXPECT_EQ(setLoadServerStatus(&s), 1);
    EXPECT_EQ(setLoadServerStatus(&s), 1);
    EXPECT_EQ(static_cast<uint32_t>(status_word(76)), 0x0902000au);
    EXPECT_EQ(status_word(0), 0) << "only the load server is taken";

    // The index picks a word in two arrays of eight, one at 192 and one at 224. Index 7 lands on
    // 220 and 252.
    EXPECT_EQ(setLEDStatusInfo(0, 5, 6), 1);
    EXPECT_EQ(setLEDStatusInfo(7, -1, 3), 1);
    EXPECT_EQ(status_word(192), 5);
    EXPECT_EQ(status_word(224), 6);
    EXPECT_EQ(status_word(192 + 28), -1);
    EXPECT_EQ(status_word(224 + 28), 3);
    auto before = cfgtest::standin().region("status");
    // Unchecked, index 8 would reach 224, the second array's first word, and 256, the try-roaming
    // field. Comparing the whole section catches a stray write anywhere in it.
    EXPECT_EQ(setLEDStatusInfo(8, 1, 1), 0);
    EXPECT_EQ(setLEDStatusInfo(-1, 1, 1), 0);
    EXPECT_EQ(cfgtest::standin().region("status"), before) << "a bad index writes nothing";

    EXPECT_EQ(announced(), std::vector<Event>{});
}

// Each setter owns one bit of the word at offset 72. From 0x1, firmware update adds 0x2 to give
// 0x3, and clearing certificate generation leaves 0x2. Seven calls make five changes, so five
// events carry the resulting mask.
TEST_F(StatusSetters, DpmMaskChangesAnnounceTheWholeMask) {
    set_status_word(72, 0x1);
    struct Step {
        int (*set)(int);
        int on;
        int32_t mask;
    };
    const Step steps[] = {
        {setFirmwareUpdateStatus, 1, 0x3},  {setFirmwareUpdateStatus, 5, 0x3},
        {setCertGenerationStatus, 0, 0x2},  {setCertGenerationStatus, 0, 0x2},
        {setDPMInitStatus, 1, 0x6},         {setDPMPACProvisionStatus, 1, 0xe},
        {setDPMPACProvisionStatus, 0, 0x6},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(s.set(s.on), 1);
        EXPECT_EQ(status_word(72), s.mask);
    }
    EXPECT_EQ(announced(), (std::vector<Event>{config({26, 3}), config({26, 2}), config({26, 6}),
                                               config({26, 14}), config({26, 6})}));
}

TEST_F(StatusSetters, AccessPointNameIsCutTo63CharactersAndAnnouncedAlone) {
    EXPECT_EQ(setAPNameStatus("corridor-ap"), 1);
    EXPECT_EQ(setAPNameStatus("corridor-ap"), 1);
    // Reads all 64 bytes at offset 108, up to the next field at 172, so leftovers of a longer
    // earlier name behind the terminator would show.
    auto field = [&] {
        auto status = cfgtest::standin().region("status");
        return std::string(reinterpret_cast<const char *>(status.data() + 108), 64);
    };
    EXPECT_EQ(field(), "corridor-ap" + std::string(64 - 11, '\0'));

    const std::string long_name(70, 'n');
    EXPECT_EQ(setAPNameStatus(long_name.c_str()), 1);
    EXPECT_EQ(field(), std::string(63, 'n') + '\0');
    // The comparison has to use the name as cut. Held against the 63 stored characters, the full
    // 70 would look new on every call and be announced again.
    EXPECT_EQ(setAPNameStatus(long_name.c_str()), 1) << "the same name, as stored";
    // An empty name is a valid value that zeroes the field and is announced, whereas a null
    // pointer is refused with 0.
    EXPECT_EQ(setAPNameStatus(""), 1);
    EXPECT_EQ(field(), std::string(64, '\0'));
    EXPECT_EQ(setAPNameStatus(nullptr), 0);

    EXPECT_EQ(announced(), (std::vector<Event>{config({29}), config({29}), config({29})}));
}

struct WirelessCase {
    const char *name;
    int (*set)(int);
    const char *wlan;
    size_t offset;
    int32_t stored;  // the word once the value 1 is in
};

// Holding the section's lock splits the setter in two: the library call must show up while the
// stored word is still 0, and the word may change only after the release.
TEST_F(StatusSetters, TheWirelessLibraryHearsBeforeTheStoreChanges) {
    const WirelessCase cases[] = {
        {"call active", setCallStateStatus, "wlanAPI_update_call_status_callActive 1", 48, 0x1},
        {"voice activity", setVADStatus, "wlanAPI_update_call_status_vad 1", 48, 0x8},
        {"UI active", setUIActiveStatus, "wlanAPI_set_user_interface 1", 60, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first two rows share the word at 48. Without this reset the second would end at 0x9
        // instead of 0x8.
        set_status_word(48, 0);
        set_status_word(60, 0);
        wlan_.clear_trace();
        // With the status section held elsewhere the setter can tell the
        // wireless library but must wait before it touches the store.
        cfgtest::standin().hold(CFG_SECTION_STATUS);
        // The setter blocks on the held section, so it runs in a child while this process watches.
        // The trace is then read by the child's pid.
        auto child = Child::fork([&] { return c.set(1); });
        EXPECT_TRUE(testbed::wait_until([&] {
            auto told = wlan_.texts(child.pid());
            return told.size() == 1 && told[0] == c.wlan;
        }));
        // Still running with the word at 0 shows the child is waiting between its two steps, not
        // finished or failed.
        EXPECT_TRUE(child.running());
        EXPECT_EQ(status_word(c.offset), 0);
        cfgtest::standin().release(CFG_SECTION_STATUS);
        EXPECT_EQ(child.wait(), 1);
        EXPECT_EQ(status_word(c.offset), c.stored);
    }
}

// The other side of the class-64 vocabulary: the configuration manager
// broadcasts a section notice's code, except code 0, which is a notice only.
TEST_F(StatusSetters, OnlyTheSelectedProfilesChangeIsBroadcast) {
    cfgtest::standin().command("republish on");
    NetworkProfile p{};
    ASSERT_EQ(getNetworkProfile(&p, 2), 1);
    // Flipping a field makes the record differ from the stored one, whatever the fixture holds.
    p.modifiable = !p.modifiable;
    ASSERT_EQ(setNetworkProfile(&p, 2), 1);  // not the selected one (1)
    ASSERT_EQ(getNetworkProfile(&p, 1), 1);
    p.modifiable = !p.modifiable;
    ASSERT_EQ(setNetworkProfile(&p, 1), 1);
    auto notices = new_frames();  // the manager has taken both over
    cfgtest::standin().command("republish off");

    ASSERT_EQ(notices.size(), 2u);
    // Both writes notify the manager, profile 2 with code 0 and the selected profile 1 with code
    // 3; just the second comes out as an event.
    EXPECT_EQ(notices[0].word(0), 0);
    EXPECT_EQ(notices[1].word(0), 3);
    EXPECT_EQ(announced(), std::vector<Event>{config({3})});
}

}  // namespace
