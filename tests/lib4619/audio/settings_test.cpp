// The audio block and what the library keeps in it: values by key, paths and
// volumes with the requests that go with them, the initial volumes from the
// settings, the automatic switches to and from the speaker, the GUI's volume
// by percentage, and the channel-open and LED payloads.
#include <gtest/gtest.h>
#include <syslog.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib4619/audio/audio_client.h"
#include "lib4619/gui/messaging.h"
#include "testbed/lib/gui_standin.h"
#include "tests/lib4619/audio/audio_test.h"
#include "tests/lib4619/config/standin.h"

using audiotest::logged;
using audiotest::words;
using testbed::AudioRequestSeen;
using testbed::AudioStandin;
using testbed::Syslog;

namespace {

// Where the block keeps each value, by the stand-in's reading of it.
constexpr size_t kPath = 4, kSpeaker = 8, kHandset = 12, kRinger = 16, kHeadset = 20,
                 kHeadsetRinger = 24, kBtHeadset = 28, kDockSpeaker = 32, kDockRing = 36,
                 kEgressValue = 1980;

// Fills the path and volume fields with a value no call writes.
void mark_fields(AudioStandin &audio) {
    // Both ends are included, so offsets 4 to 36 in steps of 4 give nine words. The pattern is
    // positive as a signed 32-bit number, which lets the tests compare it with plain ints.
    for (size_t off = kPath; off <= kDockRing; off += 4) audio.poke_word(off, 0x55555555);
}

class AudioBlockTest : public ::testing::Test {
  protected:
    void SetUp() override { mark_fields(audio); }
    AudioStandin audio;
};

}  // namespace

// Each key gets 1000 plus its own number, so two keys with swapped offsets would show. Keys 22 and
// 23 are the pair to watch: 22 is the headset ringer at offset 24, while 23 is the headset at
// offset 20.
TEST_F(AudioBlockTest, ValuesByKey) {
    struct Case {
        int key;
        size_t offset;
    } cases[] = {{10, kPath},        {19, kSpeaker},       {20, kHandset},
                 {21, kRinger},      {22, kHeadsetRinger}, {23, kHeadset},
                 {24, kDockSpeaker}, {25, kDockRing},      {26, kBtHeadset}};
    for (const auto &c : cases) {
        AUD_setValue(c.key, 1000 + c.key);
        EXPECT_EQ(AudioStandin::block_word(c.offset), 1000 + c.key) << c.key;
        EXPECT_EQ(AUD_getValue(c.key), 1000 + c.key) << c.key;
    }
    // This copy is taken after the valid keys have been written, so the comparison at the end also
    // proves that unknown keys leave those nine stored values alone.
    std::string before = AudioStandin::block_bytes();
    // These keys sit just outside the known ones (10 and 19 to 26), plus zero and a negative.
    // Error 22 is EINVAL on Linux.
    for (int key : {0, 9, 11, 18, 27, -1}) {
        // The expected log lines do not name the key, so the mark is taken anew for each one. With
        // a single mark before the loop, the first key's lines would satisfy the check for the
        // rest.
        size_t log = Syslog::mark();
        AUD_setValue(key, 7);
        EXPECT_EQ(AUD_getValue(key), -1) << key;
        EXPECT_TRUE(logged(log, ">> in setValue, rc=-1, errno=22\n", LOG_INFO)) << key;
        EXPECT_TRUE(logged(log, ">> in getValue, rc=-1, errno=22, value=-1\n", LOG_INFO)) << key;
    }
    EXPECT_EQ(AudioStandin::block_bytes(), before) << "an unknown key touches nothing";
}

// Walks through one get and release of the block, then through typed writes and a typed read by
// offset. The order matters, because the last check compares the error-level log lines as an exact
// sequence.
TEST_F(AudioBlockTest, TheAccessorsLogEachCall) {
    size_t log = Syslog::mark();
    void *address = nullptr;
    int semid = -1;
    ASSERT_EQ(getGAudioVarPoint(&address, &semid), 0);
    // The release call takes the semaphore id by address and could change it, so the number is
    // kept here for the expected log line.
    int held = semid;
    // Writing through the returned pointer shows that it leads to the block itself and not to a
    // copy. The bytes 01 02 03 04 read back as 0x04030201 because the word is little-endian.
    memcpy(static_cast<char *>(address) + kEgressValue, "\x01\x02\x03\x04", 4);
    ASSERT_EQ(releaseGAudioVarPoint(address, &semid), 0);
    EXPECT_EQ(AudioStandin::block_word(kEgressValue), 0x04030201);
    // Type 2 carries 16 bits: 0x12345678 goes in and 0x5678 comes back below.
    ASSERT_EQ(setGAudioVarIntVal(2, 2110, 0x12345678), 0);
    EXPECT_EQ(setGAudioVarIntVal(3, 2110, 1), -1) << "a value that would leave the block";
    int32_t value = 0;
    ASSERT_EQ(getGAudioVarVal(2, 2110, &value), 0);
    EXPECT_EQ(value, 0x5678);
    // Five accessor calls leave four lines. The refused write logs the same text as the accepted
    // one, and getGAudioVarVal adds nothing at this level, so an extra line from it would fail the
    // comparison.
    EXPECT_EQ(
        audiotest::logged_at(log, LOG_ERR),
        (std::vector<std::string>{"*** getGAudioVarPoint(semid=-1)\n",
                                  "*** releaseGAudioVarPoint(semid=" + std::to_string(held) + ")\n",
                                  "*** setGAudioVarIntVal(type=2, offset=2110)\n",
                                  "*** setGAudioVarIntVal(type=3, offset=2110)\n"}));
}

// Storing a path, naming it and sending a request are separate results. Paths 4 and 5 are accepted
// and stored, yet send no request and are named "Unknown", so that name does not mean the path was
// refused.
TEST_F(AudioBlockTest, PathsAreStoredAndAskedFor) {
    struct Case {
        unsigned path;
        int request;  // 0: none
        const char *text;
    } cases[] = {{0, 2, "Handset"}, {1, 3, "Headset"},      {2, 1, "Speaker"},    {4, 0, "Unknown"},
                 {5, 0, "Unknown"}, {6, 4, "Dock Speaker"}, {7, 105, "Bluetooth"}};
    for (const auto &c : cases) {
        // The mark is put back for each case so that the path stored by the case before cannot be
        // mistaken for this one's.
        audio.poke_word(kPath, 0x55555555);
        size_t mark = audio.mark();
        AUD_setAudioPath(c.path);
        EXPECT_EQ(AudioStandin::block_word(kPath), static_cast<int>(c.path));
        EXPECT_EQ(AUD_getAudioPath(), static_cast<int>(c.path));
        EXPECT_STREQ(AUD_getAudioPathStr(static_cast<int>(c.path)), c.text);
        auto got = audio.requests_until_marker(mark);
        if (c.request == 0) {
            EXPECT_TRUE(got.empty()) << c.path;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.path;
        EXPECT_EQ(got[0].event, c.request) << c.path;
        EXPECT_EQ(got[0].payload, words({0, 0, 0, 0, 0})) << c.path;
        EXPECT_EQ(got[0].block_word(kPath), static_cast<int>(c.path)) << "stored before it is sent";
    }
    // 3 is a gap between accepted paths, 8 is just above the highest, and 0xFFFFFFFF is the
    // largest unsigned value. The mark must survive, which shows that a refused path is turned
    // away before anything is stored.
    for (unsigned path : {3u, 8u, 0xFFFFFFFFu}) {
        audio.poke_word(kPath, 0x55555555);
        size_t mark = audio.mark();
        size_t log = Syslog::mark();
        AUD_setAudioPath(path);
        EXPECT_EQ(AudioStandin::block_word(kPath), 0x55555555) << path;
        EXPECT_TRUE(audio.requests_until_marker(mark).empty()) << path;
        // The log shows the path as a signed number, so 0xFFFFFFFF is expected as -1.
        EXPECT_TRUE(logged(log, ">>>> Set Audio Path invalid: " + std::to_string(int(path)) + "\n",
                           LOG_ERR));
    }
    for (int path : {3, 8, -1, 100}) EXPECT_STREQ(AUD_getAudioPathStr(path), "Unknown");
}

// Several volume types share one field: 0 and 11 both write the handset volume and send the same
// request. Types 7, 14 and 18 are stored without a request. Types 3 and 13 have a test of their
// own, because they change two fields and would fail the one-field check here.
TEST_F(AudioBlockTest, VolumesAreStoredAndAskedFor) {
    struct Case {
        std::vector<int> types;
        size_t offset;
        int request;  // 0: none
    } cases[] = {
        {{0, 11}, kHandset, 7},   {{1, 12}, kHeadset, 8},      {{2, 15}, kSpeaker, 6},
        {{5, 16}, kDockRing, 9},  {{6, 17}, kDockSpeaker, 10}, {{14}, kHeadsetRinger, 0},
        {{7, 18}, kBtHeadset, 0},
    };
    // Raised before each use, so the 13 types get the volumes 2 to 14. No two share a number, and
    // a volume left from an earlier type cannot pass for the current one.
    int volume = 1;
    for (const auto &c : cases) {
        for (int type : c.types) {
            mark_fields(audio);
            size_t mark = audio.mark();
            ++volume;
            AUD_setVolume(type, volume);
            std::string block = AudioStandin::block_bytes();
            // Looks at the nine marked words and not just the expected one, so a write that also
            // spills into a neighbouring field is caught.
            for (size_t off = kPath; off <= kDockRing; off += 4) {
                int32_t want = off == c.offset ? volume : 0x55555555;
                int32_t have;
                // The block copy is a string of chars, so memcpy reads the word without breaking
                // alignment or aliasing rules.
                memcpy(&have, block.data() + off, 4);
                EXPECT_EQ(have, want) << "type " << type << " offset " << off;
            }
            EXPECT_EQ(AUD_getVolume(type), volume) << type;
            auto got = audio.requests_until_marker(mark);
            if (c.request == 0) {
                EXPECT_TRUE(got.empty()) << type;
                continue;
            }
            ASSERT_EQ(got.size(), 1u) << type;
            EXPECT_EQ(got[0].event, c.request) << type;
            EXPECT_EQ(got[0].payload, words({uint32_t(volume), 0, 0, 0, 0})) << type;
        }
    }
}

// One call writes two fields here: volume 5 goes to the ringer as given, while the headset ringer
// becomes 2. The single request carries the 5, and nothing in it mentions the second field.
TEST_F(AudioBlockTest, TheRingerVolumeSetsTheHeadsetRingerTo2) {
    for (int type : {3, 13}) {
        mark_fields(audio);
        size_t mark = audio.mark();
        AUD_setVolume(type, 5);
        EXPECT_EQ(AudioStandin::block_word(kRinger), 5);
        EXPECT_EQ(AudioStandin::block_word(kHeadsetRinger), 2);
        EXPECT_EQ(AUD_getVolume(type), 5);
        auto got = audio.requests_until_marker(mark);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event, 5);
        EXPECT_EQ(got[0].payload, words({5, 0, 0, 0, 0}));
    }
}

TEST_F(AudioBlockTest, AWrongVolumeTypeDoesNothing) {
    std::string before = AudioStandin::block_bytes();
    // 4 and 8 to 10 are gaps between the known types, 19 is just past the last one, and the others
    // are far outside. The getter and the setter must refuse the same set, each with a warning
    // that names the type.
    for (int type : {4, 8, 9, 10, 19, -1, 1000}) {
        size_t mark = audio.mark();
        size_t log = Syslog::mark();
        AUD_setVolume(type, 3);
        EXPECT_EQ(AUD_getVolume(type), -1);
        EXPECT_TRUE(audio.requests_until_marker(mark).empty()) << type;
        EXPECT_TRUE(logged(log, "AUD_setVolume: WRONG volume type " + std::to_string(type) + "\n",
                           LOG_WARNING));
        EXPECT_TRUE(logged(log, "AUD_getVolume: WRONG volume type " + std::to_string(type) + "\n",
                           LOG_WARNING));
    }
    EXPECT_EQ(AudioStandin::block_bytes(), before);
}

// Storing and sending do not depend on each other: with the block gone, the path reads as -1, but
// a handset volume of 4 still goes out as request 7.
TEST_F(AudioBlockTest, WithoutTheBlockValuesFailAndRequestsStillGo) {
    audio.remove_block();
    size_t mark = audio.mark();
    size_t log = Syslog::mark();
    EXPECT_EQ(AUD_getAudioPath(), -1);
    AUD_setVolume(11, 4);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, 7);
    EXPECT_EQ(got[0].payload, words({4, 0, 0, 0, 0}));
    testbed::Syslog::sync();
    // The search text stops at "errno=", so the test does not fix which error number a lost block
    // gives.
    EXPECT_FALSE(Syslog::matching(log, ">> in getValue, rc=-1, errno=").empty());
    EXPECT_FALSE(Syslog::matching(log, ">> in setValue, rc=-1, errno=").empty());
}

namespace {

class AudioWithSettings : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        cfgtest::StoreTest::SetUp();
        mark_fields(audio);
    }
    AudioStandin audio;
};

}  // namespace

// The eight settings hold eight different numbers, so a field filled from the wrong setting shows
// up as a wrong value.
TEST_F(AudioWithSettings, InitialVolumesComeFromTheGlobalModeSettings) {
    auto &cfg = cfgtest::standin();
    cfg.set("gmode 0 u16 1");    // speaker
    cfg.set("gmode 2 u16 2");    // handset
    cfg.set("gmode 4 u16 3");    // headset
    cfg.set("gmode 6 u16 4");    // Bluetooth headset
    cfg.set("gmode 8 u16 9");    // dock speaker
    cfg.set("gmode 10 u16 10");  // dock ring
    cfg.set("gmode 248 u16 5");  // ringer
    cfg.set("gmode 268 u16 6");  // headset ringer
    size_t mark = audio.mark();
    AUD_setInitValues();
    EXPECT_EQ(AudioStandin::block_word(kSpeaker), 1);
    EXPECT_EQ(AudioStandin::block_word(kHandset), 2);
    EXPECT_EQ(AudioStandin::block_word(kHeadset), 3);
    EXPECT_EQ(AudioStandin::block_word(kBtHeadset), 4);
    EXPECT_EQ(AudioStandin::block_word(kDockSpeaker), 9);
    EXPECT_EQ(AudioStandin::block_word(kDockRing), 10);
    EXPECT_EQ(AudioStandin::block_word(kRinger), 5);
    // The setting's own 6 must survive here. Going through AUD_setVolume for the ringer would put
    // 2 in this field and would also send requests, which the last check rules out.
    EXPECT_EQ(AudioStandin::block_word(kHeadsetRinger), 6);
    EXPECT_EQ(AudioStandin::block_word(kPath), 0x55555555) << "the path is not a volume";
    EXPECT_TRUE(audio.requests_until_marker(mark).empty()) << "nothing is asked of the server";
}

namespace {

void set_rtp_in(bool on) {
    cfgtest::standin().set(std::string("status 48 i32 ") + (on ? "4" : "0"));
}

// The type-65 notices the GUI read since mark (with no payload each).
size_t path_notices(const testbed::GuiStandin &gui, size_t mark) {
    EXPECT_EQ(doIdle(), 0);  // a marker: what came before it has been read
    std::vector<testbed::GuiEntry> got;
    // Polls until the newest message is the idle card sent above. The empty check comes first
    // because back() on an empty vector is undefined. The list is captured by reference, so the
    // loop below counts in the same list that ended the wait.
    EXPECT_TRUE(testbed::wait_until([&] {
        got = gui.since(mark, "XMLMSG");
        return !got.empty() && got.back().at("text") == "card=idle";
    }));
    size_t n = 0;
    for (const auto &e : got)
        if (e.type() == GUI_MSG_AUDIO_PATH) {
            EXPECT_EQ(e.frame().size(), 8u) << "no words";
            ++n;
        }
    return n;
}

}  // namespace

// The result tells whether the path was changed, not whether a request went out. From the headset
// (path 1) the call returns 0 and leaves the path, yet still sends request 3. With a stream coming
// in on the handset, it returns 0 and sends nothing.
TEST_F(AudioWithSettings, TheSpeakerIsSwitchedOnWhenTheHandsetIsIdle) {
    testbed::GuiStandin gui({});
    struct Case {
        int path;
        bool rtp_in;
        int result;
        int path_after;
        int request;  // 0: none
        size_t notices;
    } cases[] = {
        {0, false, 1, 2, 1, 1},  // to the speaker, and the GUI is told
        {1, false, 0, 1, 3, 0},  // the headset is asked for again
        {6, false, 0, 6, 4, 0},
        {0, true, 0, 0, 0, 0},  // a voice stream is coming in
    };
    for (const auto &c : cases) {
        set_rtp_in(c.rtp_in);
        audio.poke_word(kPath, c.path);
        size_t mark = audio.mark();
        size_t gui_mark = gui.mark();
        size_t log = Syslog::mark();
        EXPECT_EQ(AUD_autoEnableSpeaker(), c.result) << c.path << c.rtp_in;
        EXPECT_EQ(AudioStandin::block_word(kPath), c.path_after);
        auto got = audio.requests_until_marker(mark);
        if (c.request) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].event, c.request);
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_EQ(path_notices(gui, gui_mark), c.notices);
        EXPECT_TRUE(audiotest::logged(log, "AUD_autoEnableSpeaker\n", LOG_NOTICE));
    }
}

// The way back needs three things at once: the path is 2, no voice stream is coming in, and the
// GUI's default is not the speaker. The first case meets them, and each later case breaks exactly
// one, so a failure points to the condition that was missed.
TEST_F(AudioWithSettings, TheHandsetComesBackFromTheSpeaker) {
    testbed::GuiStandin gui({});
    constexpr size_t kDefaultAudioPath = 5;  // in the GUI block
    struct Case {
        int path;
        bool rtp_in;
        int gui_default;
        int result;
    } cases[] = {
        {2, false, 0, 1},
        {2, true, 0, 0},   // a voice stream is coming in
        {2, false, 2, 0},  // the GUI wants the speaker
        {1, false, 0, 0},  // not on the speaker
    };
    for (const auto &c : cases) {
        set_rtp_in(c.rtp_in);
        // The default path is a single byte in the GUI block, so a one-character string is written
        // and the bytes beside it stay as they are.
        gui.poke(kDefaultAudioPath, std::string(1, static_cast<char>(c.gui_default)));
        audio.poke_word(kPath, c.path);
        size_t mark = audio.mark();
        size_t gui_mark = gui.mark();
        EXPECT_EQ(AUD_resetAudioPath(), c.result) << c.path << c.rtp_in << c.gui_default;
        auto got = audio.requests_until_marker(mark);
        if (c.result) {
            EXPECT_EQ(AudioStandin::block_word(kPath), 0);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].event, 2) << "AUD_USE_HANDSET";
            EXPECT_EQ(path_notices(gui, gui_mark), 1u);
        } else {
            EXPECT_EQ(AudioStandin::block_word(kPath), c.path);
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(path_notices(gui, gui_mark), 0u);
        }
    }
}

// The percentage is scaled to a top level of 6, or 10 for the dock speaker, and the fraction is
// dropped: 99 percent of 6 is 5.94 and gives 5, and 16 percent is 0.96 and gives 0. Paths 4 and 7
// land in the speaker's field, as path 2 does. INT_MAX times 10 does not fit in 32 bits, so that
// case fails if the product is formed in a plain int.
TEST_F(AudioBlockTest, TheGuiSetsTheVolumeOfThePathInUse) {
    struct Case {
        int path;
        int percent;
        size_t offset;
        int level;
        int request;
    } cases[] = {
        {0, 50, kHandset, 3, 7},
        {1, 50, kHeadset, 3, 8},
        {6, 50, kDockSpeaker, 5, 10},
        {2, 50, kSpeaker, 3, 6},
        {7, 100, kSpeaker, 6, 6},
        {4, 99, kSpeaker, 5, 6},
        {0, 16, kHandset, 0, 7},
        {0, -50, kHandset, -3, 7},                  // toward zero
        {6, INT_MAX, kDockSpeaker, 214748364, 10},  // no overflow
    };
    for (const auto &c : cases) {
        mark_fields(audio);
        audio.poke_word(kPath, c.path);
        size_t mark = audio.mark();
        EXPECT_EQ(GUI_AdjustVolume(c.percent), 0);
        EXPECT_EQ(AudioStandin::block_word(c.offset), c.level) << c.path << " " << c.percent;
        auto got = audio.requests_until_marker(mark);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event, c.request);
        EXPECT_EQ(got[0].word(0), c.level);
    }
}

namespace {

// A payload of size bytes with 32-bit words and 16-bit halves at offsets.
struct Expected {
    std::string bytes;
    // Starts as zeros, so any offset a test does not set is expected to be zero. Gaps and unused
    // key bytes are therefore checked too.
    explicit Expected(size_t size) : bytes(size, '\0') {}
    // Lays the word down lowest byte first, so 0x0BADF00D becomes 0D F0 AD 0B. The offset is not
    // checked: off + 4 must stay within the size. Returning the object lets the calls be chained.
    Expected &w(size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Expected &h(size_t off, uint16_t v) {
        bytes[off] = static_cast<char>(v & 0xFF);
        bytes[off + 1] = static_cast<char>(v >> 8);
        return *this;
    }
    // Swaps in as many bytes as the text has and adds no terminator, so the size stays the same.
    // Text that ran past the end would make the string longer and spoil the comparison.
    Expected &s(size_t off, const std::string &text) {
        bytes.replace(off, text.size(), text);
        return *this;
    }
};

}  // namespace

// The arguments are mostly small distinct numbers, so a swapped pair shows up as a wrong word. The
// five calls share one mark and are read back in the order they were made, so got[0] to got[4]
// follow the calls above them.
TEST_F(AudioBlockTest, ChannelOpenPayloads) {
    const std::string key1 = "0123456789abcdefXYZ", key2 = "kl";
    int32_t shared = 0x0BADF00D;
    size_t mark = audio.mark();
    // The first key is given a length of 20, which its 19 characters and the string's terminator
    // cover. The payload is expected to carry the 20 unchanged but just the first 16 key bytes, so
    // the length there can be larger than the key data sent.
    EXPECT_EQ(AUD_MT_OpenEgressChannel(1, 2, 3, 4, 5, &shared, 7, 8, 20, 2, key1.data(),
                                       key2.data(), 13, 14, 15),
              0);
    EXPECT_EQ(AudioStandin::block_word(kEgressValue), 0x0BADF00D);
    EXPECT_EQ(AUD_MT_OpenIngressChannel(1, 2, 3, 4, 0x12345, 6, 7, 8, 9, 10, 3, 0, key1.data(),
                                        nullptr, 15, 16, 17),
              0);
    EXPECT_EQ(AUD_MT_OpenHootNHollerEgressChannel(1, 2, 3, 4, 5, 0x10006, 7), 0);
    EXPECT_EQ(AUD_MT_OpenHootNHollerIngressChannel(1, 2, 3, 4, 5, 0x10006, 7), 0);
    EXPECT_EQ(LED_Set_Status_Color(1, -2, 3, 4), 0);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 5u);

    // The payload has a 32-bit word for the address, so on a 64-bit build its low half is what is
    // compared. The value behind the pointer travels separately, through the block.
    auto pointer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&shared));
    Expected egress(84);
    egress.w(0, 1).w(4, 2).w(8, 3).w(12, 4).w(16, 5).w(20, pointer).w(28, 7).w(32, 8);
    egress.h(36, 20).h(38, 2).s(40, key1.substr(0, 16)).s(56, key2).w(72, 13).w(76, 14).w(80, 15);
    EXPECT_EQ(got[0].event, 34);
    EXPECT_EQ(got[0].payload, egress.bytes);

    Expected ingress(88);
    // The fifth argument is sent as 16 bits, so 0x12345 arrives as 0x2345 and the two bytes after
    // it stay zero. The key length of 3 limits the copy to "012", and the null second key with
    // length 0 leaves its bytes zero.
    ingress.w(0, 1).w(4, 2).w(8, 3).w(12, 4).h(16, 0x2345).w(20, 6).w(24, 7).w(28, 8).w(32, 9);
    ingress.w(36, 10).h(40, 3).h(42, 0).s(44, "012").w(76, 15).w(80, 16).w(84, 17);
    EXPECT_EQ(got[1].event, 37);
    EXPECT_EQ(got[1].payload, ingress.bytes);

    Expected hoot_egress(84);
    // The sizes match the ordinary channel payloads, but fewer fields are filled. The sixth
    // argument is cut to 16 bits, so 0x10006 arrives as 6.
    hoot_egress.w(0, 1).w(4, 2).w(12, 3).w(16, 4).h(24, 6).w(28, 5).w(32, 7);
    EXPECT_EQ(got[2].event, 61);
    EXPECT_EQ(got[2].payload, hoot_egress.bytes);

    Expected hoot_ingress(88);
    // Takes the same arguments as the egress call but places them differently: the third moves
    // from offset 12 to 20, and the fifth from 28 to 12.
    hoot_ingress.w(0, 1).w(4, 2).w(12, 5).h(16, 6).w(20, 3).w(24, 4).w(28, 7);
    EXPECT_EQ(got[3].event, 63);
    EXPECT_EQ(got[3].payload, hoot_ingress.bytes);

    EXPECT_EQ(got[4].event, 255);
    // This payload is four words, not the five of the path and volume requests. The -2 is sent in
    // two's complement as 0xFFFFFFFE.
    EXPECT_EQ(got[4].payload, words({1, 0xFFFFFFFE, 3, 4}));
}

// With a null pointer there is nothing to copy, so the old value must stay, and the call still
// succeeds and sends its request. Null keys with zero lengths are accepted as well.
TEST_F(AudioBlockTest, AnEgressChannelWithoutItsValueLeavesTheBlock) {
    audio.poke_word(kEgressValue, 0x11111111);
    size_t mark = audio.mark();
    EXPECT_EQ(
        AUD_MT_OpenEgressChannel(1, 2, 3, 4, 5, nullptr, 7, 8, 0, 0, nullptr, nullptr, 13, 14, 15),
        0);
    EXPECT_EQ(AudioStandin::block_word(kEgressValue), 0x11111111);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 1u);
    // Word 5 is offset 20, where the address of the shared value goes in the full egress payload.
    EXPECT_EQ(got[0].word(5), 0);
}
