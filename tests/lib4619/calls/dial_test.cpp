// Dials, DTMF digits, call commands and TSPEC responses to call processing,
// and audio events by name to the audio server's FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib4619/calls/call_processing.h"
#include "tests/lib4619/calls/bridge_fixture.h"

using namespace cpbridge;
using announcements::Event;

namespace {

using Dialling = BridgeTest;
using AudioEvents = BridgeTest;

// Words 1 to 4 of a dial message and its 64-byte digits field.
std::string dial_body(uint32_t s1, uint32_t s2, uint32_t flags, const std::string &digits) {
    // Four words and 64 bytes make 80 bytes. With the word 0 that frame() puts in front, that is
    // 84 bytes, its default of 21 words.
    std::string field = digits;
    field.resize(64, '\0');
    return le32(s1) + le32(s2) + le32(flags) + le32(0) + field;
}

// The one event expected from each accepted dial whose flags have bit 0 clear.
const Event kDialNotice{1024, {3, 0}};

}  // namespace

// The first two arguments go as their low 16 bits, 0x12345 as 0x2345 and 0x10002 as 2, while the
// flags go whole. In word 0 the low half is 4 for dials, digits and commands alike, and the high
// half, here 1, tells them apart.
TEST_F(Dialling, ADialIsAnnouncedThenSent) {
    EXPECT_EQ(SK_sendDial("5551234", 0x12345, 0x10002, 0), 1);
    EXPECT_EQ(SK_sendDial("5550000", 7, 8, 1), 1) << "bit 0: no announcement";
    EXPECT_EQ(SK_sendDial("*61", 0, 0xFFFF, 6), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          frame(0x10004, dial_body(0x2345, 2, 0, "5551234")),
                          frame(0x10004, dial_body(7, 8, 1, "5550000")),
                          frame(0x10004, dial_body(0, 0xFFFF, 6, "*61")),
                      }));
    // Two notices for three dials: flags 1 suppresses the second, while flags 6 has bit 0 clear
    // and so still announces.
    EXPECT_EQ(events(), (std::vector<Event>{kDialNotice, kDialNotice}));
}

// One to 64 digits are accepted. Empty, null and 65 digits return 0 from both functions and leave
// neither a frame nor a notice.
TEST_F(Dialling, DigitsMustFitTheirField) {
    const std::string full(64, '9'), over(65, '9');
    struct Case {
        const char *digits;
        int result;
    } cases[] = {{"", 0}, {nullptr, 0}, {full.c_str(), 1}, {over.c_str(), 0}};
    std::vector<std::string> want;
    std::vector<Event> notices;
    for (const Case &c : cases) {
        EXPECT_EQ(SK_sendDial(c.digits, 1, 2, 0), c.result) << (c.digits ? c.digits : "NULL");
        EXPECT_EQ(SK_sendDtmf(c.digits, 1, 2), c.result) << (c.digits ? c.digits : "NULL");
        // Each accepted text adds two frames but a single notice, because DTMF digits are not
        // announced.
        if (c.result) {
            want.push_back(frame(0x10004, dial_body(1, 2, 0, c.digits)));
            want.push_back(frame(0x20004, dial_body(1, 2, 0, c.digits)));
            notices.push_back(kDialNotice);
        }
    }
    // The full field has no NUL: the frame ends with the 64th digit.
    EXPECT_EQ(sent(), want);
    // want[0] is the dial of the 64 nines, the first text accepted. Its 92 bytes are 8 of header
    // and 84 of payload, so the digits start at byte 28.
    EXPECT_EQ(want[0].substr(want[0].size() - 64), full);
    EXPECT_EQ(events(), notices) << "a refused dial is not announced";
    // A count of one shows that only the 65-digit text is logged this way; the empty and null ones
    // are refused without this message.
    EXPECT_EQ(logged_count(log_, "SK_sendDial(): digits longer than 64 refused\n", LOG_ERR), 1u);
    EXPECT_EQ(logged_count(log_, "SK_sendDtmf(): digits longer than 64 refused\n", LOG_ERR), 1u);
}

// The command travels in word 3, behind the two values cut to 16 bits (0x70001 goes as 1).
// Commands outside 1 to 3 return 0, and the frame list shows that nothing was sent for them.
TEST_F(Dialling, CallCommandsOneToThree) {
    for (int command : {1, 2, 3}) EXPECT_EQ(SK_sendCallCmd(command, 0x70001, 4), 1) << command;
    for (int command : {0, 4, -1}) EXPECT_EQ(SK_sendCallCmd(command, 1, 1), 0) << command;
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          frame(0x30004, le32(1) + le32(4) + le32(1)),
                          frame(0x30004, le32(1) + le32(4) + le32(2)),
                          frame(0x30004, le32(1) + le32(4) + le32(3)),
                      }));
    EXPECT_TRUE(events().empty());
}

TEST_F(Dialling, NothingGoesWhileNotRegistered) {
    // SetUp has registered the handset, so the test must undo that first. The next test's SetUp
    // registers it again.
    ASSERT_EQ(SIG3_setRegisterOk(0), 0);
    EXPECT_EQ(SK_sendDial("5551234", 1, 2, 0), 0);
    EXPECT_EQ(SK_sendDtmf("5", 1, 2), 0);
    EXPECT_EQ(SK_sendCallCmd(1, 1, 2), 0);
    EXPECT_EQ(PostTspecResponse(1, 2), 1) << "a TSPEC response is not a call";
    EXPECT_EQ(sent(), (std::vector<std::string>{frame(21, le32(1) + le32(2), 6)}));
    EXPECT_TRUE(events().empty());
}

// Written out without frame() to pin the header too: type 21, length 6, then six words that begin
// with the type again. The values go as full 32-bit words, so -2 arrives as 0xFFFFFFFE rather than
// cut to 16 bits.
TEST_F(Dialling, ATspecResponseIsSixWords) {
    EXPECT_EQ(PostTspecResponse(7, -2), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{le32(21) + le32(6) + le32(21) + le32(7) +
                                                le32(0xFFFFFFFEu) + le32(0) + le32(0) + le32(0)}));
}

// Word 0 is the row's code above 0x14, so code 115 gives 0x730014. Word 1 is the first value
// whole. Word 2 packs the other two, value2's low 16 bits below value3: -1 and 2 give 0xFFFF +
// 0x20000 = 0x2FFFF.
TEST_F(AudioEvents, ANameInTheTableGoesAsItsCodeWithTheThreeValues) {
    struct Case {
        const char *name;
        int v1, v2, v3;
        uint32_t word0, word2;
    } cases[] = {
        {"AUD_MUTE", 1, 2, 3, 0x160014, 2 + 65536 * 3},
        {"AUD_SetState", 0, 0, 0, 0x530014, 0},          // the first row
        {"AUD_FIPS_TEST", -1, 0, 0, 0x730014, 0},        // the last
        {"AUD_Stop", 0, 0, 0, 0x1D0014, 0},              // a name that begins another
        {"AUD_StopDsp", 0, 0, 0, 0x520014, 0},           // and that other
        {"AUD_SetVolume", 5, -1, 2, 0x350014, 0x2FFFF},  // value2's low 16 bits
        {"AUD_SetVolume", 0, 0x12345, -1, 0x350014, 0xFFFF2345u},
    };
    std::vector<std::string> want;
    for (const Case &c : cases) {
        EXPECT_EQ(AUD_handleEvent_old(c.name, c.v1, c.v2, c.v3), 1) << c.name;
        want.push_back(frame(c.word0, le32(static_cast<uint32_t>(c.v1)) + le32(c.word2)));
    }
    EXPECT_EQ(audio_sent(), want);
    EXPECT_TRUE(sent().empty()) << "nothing for call processing";
}

// Unlike GUI events, audio names are matched with their case and to their full length, so a
// trailing space or a missing letter is enough to return 0 and send nothing.
TEST_F(AudioEvents, OnlyTheExactNameCounts) {
    for (const char *name :
         {"aud_mute", "AUD_Mute", "AUD_MUTE ", "AUD_MUT", "AUD_MUTE\t",
          "AUD_SET_HEADSET_RINGER_VOLUME", "", static_cast<const char *>(nullptr)})
        EXPECT_EQ(AUD_handleEvent_old(name, 1, 2, 3), 0) << (name ? name : "NULL");
    EXPECT_TRUE(audio_sent().empty());
}

TEST_F(AudioEvents, EachEventIsPrintedOnStandardOutput) {
    char path[] = "/var/tmp/audio-out.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Standard output is redirected in a child so that the test's own output stays where it was.
    // Output to a file is held in a buffer, hence the flush before the child ends.
    testbed::Child child = testbed::Child::fork([fd] {
        dup2(fd, STDOUT_FILENO);
        AUD_handleEvent_old("AUD_MUTE", 1, -2, 3);
        AUD_handleEvent_old("AUD_Mute", 4, 5, 6);
        fflush(stdout);
        return 0;
    });
    EXPECT_EQ(child.wait(), 0);
    close(fd);
    // The misspelt AUD_Mute leaves no line, so an event is printed only once its name is found.
    EXPECT_EQ(testbed::read_file(path), "GUI/AUD Event = AUD_MUTE: 1 -2 3\n");
    unlink(path);
    // The frame the child wrote reaches the same FIFO reader, and the refused name adds none.
    EXPECT_EQ(audio_sent().size(), 1u);
}
