// One call per request: the bytes each sends (code, payload, queue), the
// answers of those that wait, the ring state, streaming, and the older
// entry points that only log.
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "lib4619/calls/call_state.h"
#include "testbed/common/journal_text.h"
#include "tests/lib4619/audio/audio_test.h"

using audiotest::logged;
using audiotest::words;
using testbed::AudioStandin;
using testbed::Syslog;

namespace {

// One call and the request it must produce: the code, then the first three words of the payload.
struct Named {
    const char *label;
    // Holds plain functions as well as lambdas, so calls without arguments stand in the table by
    // name.
    std::function<int()> call;
    int code;  // 0: nothing is sent
    // Unsigned, so a negative argument is written as its two's complement: -7 is 0xFFFFFFF9.
    uint32_t a, b, c;
};

}  // namespace

TEST(AudioRequests, NamedRequestsSendTheirCodeAndWords) {
    AudioStandin audio;
    // Some rows pack or cut their arguments. AUD_MT_SendRFC2833Packet puts the event in the top
    // byte and eight times the last argument in the low 16 bits: event 5 with 100 gives 800, or
    // 0x320, hence 0x05000320. With 10000 the product 80000 is 0x13880, of which 0x3880 remains.
    // Event 0x1FF keeps 0xFF. The two key tone calls share code 23, differ in the first word, and
    // cut key 0x135 to 0x35.
    const Named cases[] = {
        {"AUD_Ring_PlayTemp", AUD_Ring_PlayTemp, 19, 0, 0, 0},
        {"AUD_Ring_PlaySaved", AUD_Ring_PlaySaved, 20, 0, 0, 0},
        {"AUD_Ring_Select", AUD_Ring_Select, 90, 0, 0, 0},
        {"AUD_Play_CallWaiting_Tone", AUD_Play_CallWaiting_Tone, 96, 0, 0, 0},
        {"AUD_KeyPadTone_Stop", AUD_KeyPadTone_Stop, 24, 0, 0, 0},
        {"AUD_LowBattery_Stop", AUD_LowBattery_Stop, 26, 0, 0, 0},
        {"AUD_MsgToneStop", AUD_MsgToneStop, 86, 0, 0, 0},
        {"AUD_CallBackAlertStop", AUD_CallBackAlertStop, 88, 0, 0, 0},
        {"AUD_MT_doorextSignon", AUD_MT_doorextSignon, 27, 0, 0, 0},
        {"AUD_MT_Start", AUD_MT_Start, 28, 0, 0, 0},
        {"AUD_MT_Stop", AUD_MT_Stop, 29, 0, 0, 0},
        {"AUD_MT_CheckHeadset", AUD_MT_CheckHeadset, 94, 0, 0, 0},
        {"AUD_MT_CheckBTHeadset", AUD_MT_CheckBTHeadset, 0, 0, 0, 0},
        {"AUD_MT_GetLastError", AUD_MT_GetLastError, 32, 0, 0, 0},
        {"AUD_MT_GetNumMediaCapabilities", AUD_MT_GetNumMediaCapabilities, 39, 0, 0, 0},
        {"AUD_StopRing", AUD_StopRing, 44, 0, 0, 0},
        {"AUD_MT_StopTone", AUD_MT_StopTone, 48, 0, 0, 0},
        {"AUD_MT_StopCustomTone", AUD_MT_StopCustomTone, 114, 0, 0, 0},
        {"AUD_MT_PauseCustomTone", AUD_MT_PauseCustomTone, 112, 0, 0, 0},
        {"AUD_MT_ResumeCustomTone", AUD_MT_ResumeCustomTone, 113, 0, 0, 0},
        {"AUD_MT_UpdateToneTable", AUD_MT_UpdateToneTable, 49, 0, 0, 0},
        {"AUD_MT_DtmfOff", AUD_MT_DtmfOff, 51, 0, 0, 0},
        {"AUD_MT_SetVolume", AUD_MT_SetVolume, 53, 0, 0, 0},
        {"AUD_MT_SetVolumeDefault", AUD_MT_SetVolumeDefault, 54, 0, 0, 0},
        {"AUD_MT_GetVolumeDefault", AUD_MT_GetVolumeDefault, 67, 0, 0, 0},
        {"AUD_MT_TraceDsp", AUD_MT_TraceDsp, 60, 0, 0, 0},
        {"AUD_MT_GetVideoCapabilities", AUD_MT_GetVideoCapabilities, 65, 0, 0, 0},
        {"AUD_MT_GetAudioCapabilities", AUD_MT_GetAudioCapabilities, 66, 0, 0, 0},
        {"AUD_MT_DeepSleep", AUD_MT_DeepSleep, 76, 0, 0, 0},
        {"AUD_MT_ReStart", AUD_MT_ReStart, 77, 0, 0, 0},
        {"AUD_MT_Sleep", AUD_MT_Sleep, 78, 0, 0, 0},
        {"AUD_MT_Wakeup", AUD_MT_Wakeup, 79, 0, 0, 0},
        {"AUD_MT_GetBatteryLevel", AUD_MT_GetBatteryLevel, 80, 0, 0, 0},
        {"AUD_MT_PrintBatteryLevel", AUD_MT_PrintBatteryLevel, 99, 0, 0, 0},
        {"AUD_MT_CalibrateBatteryLevel", AUD_MT_CalibrateBatteryLevel, 101, 0, 0, 0},
        {"AUD_MT_StartDsp", AUD_MT_StartDsp, 81, 0, 0, 0},
        {"AUD_MT_StopDsp", AUD_MT_StopDsp, 82, 0, 0, 0},
        {"AUD_MT_DiscBTVoice", AUD_MT_DiscBTVoice, 110, 0, 0, 0},
        {"AUD_MT_Init", AUD_MT_Init, 95, 0, 0, 0},
        {"AUD_MT_RTPSyslogReport", AUD_MT_RTPSyslogReport, 102, 0, 0, 0},
        {"AUD_MT_StartRinger", AUD_MT_StartRinger, 43, 0, 0, 0},
        {"AUD_MT_Mute", [] { return AUD_MT_Mute(-7); }, 22, 0xFFFFFFF9, 0, 0},
        {"AUD_MT_SleepTimer", [] { return AUD_MT_SleepTimer(11); }, 93, 11, 0, 0},
        {"AUD_MT_SetLocalIPAddr", [] { return AUD_MT_SetLocalIPAddr(0x0a00020c); }, 31, 0x0a00020c,
         0, 0},
        {"AUD_MT_GetNumberOfEgressChannels", [] { return AUD_MT_GetNumberOfEgressChannels(12); },
         33, 12, 0, 0},
        {"AUD_MT_GetNumberOfIngressChannels", [] { return AUD_MT_GetNumberOfIngressChannels(13); },
         36, 13, 0, 0},
        {"AUD_MT_UseLowBandwidthCodecOnly", [] { return AUD_MT_UseLowBandwidthCodecOnly(14); }, 41,
         14, 0, 0},
        {"AUD_MT_SetRingPath", [] { return AUD_MT_SetRingPath(15); }, 69, 15, 0, 0},
        {"AUD_MT_SetState", [] { return AUD_MT_SetState(16); }, 83, 16, 0, 0},
        {"AUD_MT_DtmfConfiguration", [] { return AUD_MT_DtmfConfiguration(17); }, 74, 17, 0, 0},
        {"AUD_MT_GetVolumeSteps", [] { return AUD_MT_GetVolumeSteps(18); }, 52, 18, 0, 0},
        {"AUD_MT_SetSideTone", [] { return AUD_MT_SetSideTone(19); }, 56, 19, 0, 0},
        {"AUD_MT_SetLocalIPPorts", [] { return AUD_MT_SetLocalIPPorts(5004, 5005); }, 75, 5004,
         5005, 0},
        {"AUD_MT_CloseHootNHollerEgressChannel",
         [] { return AUD_MT_CloseHootNHollerEgressChannel(21, 22); }, 62, 21, 22, 0},
        {"AUD_MT_CloseHootNHollerIngressChannel",
         [] { return AUD_MT_CloseHootNHollerIngressChannel(23, 24); }, 64, 23, 24, 0},
        {"AUD_MT_GetMediaCapabilities", [] { return AUD_MT_GetMediaCapabilities(25, 26); }, 40, 25,
         26, 0},
        {"AUD_MT_SetCallback", [] { return AUD_MT_SetCallback(27, 28); }, 45, 27, 28, 0},
        {"AUD_MT_StartTone", [] { return AUD_MT_StartTone(29, 30); }, 46, 29, 30, 0},
        {"AUD_MT_DtmfOn", [] { return AUD_MT_DtmfOn(31, 32); }, 50, 31, 32, 0},
        {"AUD_MT_StopRFC2833Packet", [] { return AUD_MT_StopRFC2833Packet(33, 34); }, 104, 33, 34,
         0},
        {"AUD_MT_PlayPcm", [] { return AUD_MT_PlayPcm(35, 36, 37); }, 98, 35, 36, 37},
        {"AUD_MT_CloseEgressChannel", [] { return AUD_MT_CloseEgressChannel(38, 39, 40); }, 35, 38,
         39, 40},
        {"AUD_MT_CloseIngressChannel", [] { return AUD_MT_CloseIngressChannel(41, 42, 43); }, 38,
         41, 42, 43},
        {"AUD_MT_DtmfBurst", [] { return AUD_MT_DtmfBurst(44, 45, 46); }, 68, 44, 45, 46},
        {"AUD_MT_ChannelMixOn", [] { return AUD_MT_ChannelMixOn(47, 48, 49); }, 58, 47, 48, 49},
        {"AUD_MT_ChannelMixOff", [] { return AUD_MT_ChannelMixOff(50, 51, 52); }, 59, 50, 51, 52},
        {"AUD_MT_StartRFC2833Packet", [] { return AUD_MT_StartRFC2833Packet(53, 54, 55); }, 103, 53,
         54, 55},
        {"AUD_KeyPadTone_Start", [] { return AUD_KeyPadTone_Start(0x135, 200); }, 23, 0, 0x35, 200},
        {"AUD_DTMFTone_Start", [] { return AUD_DTMFTone_Start(0x135); }, 23, 1, 0x35, 150},
        {"AUD_MT_SendRFC2833Packet", [] { return AUD_MT_SendRFC2833Packet(1, 2, 5, 100); }, 100, 1,
         2, 0x05000320},
        {"AUD_MT_SendRFC2833Packet long", [] { return AUD_MT_SendRFC2833Packet(1, 2, 5, 10000); },
         100, 1, 2, 0x05003880},
        {"AUD_MT_SendRFC2833Packet event above 8 bits",
         [] { return AUD_MT_SendRFC2833Packet(0, 0, 0x1FF, 1); }, 100, 0, 0, 0xFF000008},
    };
    for (const auto &c : cases) {
        // A fresh mark for each row, so that the requests counted below come from this call alone.
        size_t mark = audio.mark();
        EXPECT_EQ(c.call(), 0) << c.label;
        auto got = audio.requests_until_marker(mark);
        if (c.code == 0) {
            EXPECT_TRUE(got.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.label;
        EXPECT_EQ(got[0].queue, "request") << c.label;
        EXPECT_EQ(got[0].event, c.code) << c.label;
        // Six words of four bytes: the code, which the payload leaves out, and the five words
        // compared below.
        EXPECT_EQ(got[0].size, 24u) << c.label;
        EXPECT_EQ(got[0].payload, words({c.a, c.b, c.c, 0, 0})) << c.label;
    }
}

// Covers both kinds of answered request: those whose result comes back as the return value and
// those that fill the caller's buffer. The answers are set up first, because each call waits for
// its own.
TEST(AudioRequests, AnsweredRequestsPassTheAnswerOn) {
    AudioStandin audio;
    // Little-endian: d2 04 00 00 is 0x04D2, the 1234 expected below.
    audio.answer(97, "bytes=d2040000");
    audio.answer(30, "bytes=010203");  // zero-padded to the 12 asked for
    std::string stats;
    // Eighty different words make the 320 bytes, so a missing, shifted or repeated part would show
    // in the comparison.
    for (int i = 0; i < 80; ++i) stats += words({uint32_t(i + 1)});
    audio.answer(92, "bytes=" + testbed::text::hex(stats));
    audio.answer(42, "bytes=0a0000000b000000");
    size_t mark = audio.mark();
    size_t log = Syslog::mark();

    EXPECT_EQ(AUD_MT_RTPGetPortNumber(), 1234);
    // The answer's bytes are not handed on here: the call returns 0 although 01 02 03 came back.
    EXPECT_EQ(AUD_MT_GetVersion(), 0);
    // Starts as 0xEE bytes, so every byte that matches stats must have been written by the call.
    std::string out(320, '\xEE');
    AUD_MT_GetStreamStats(3, out.data());
    EXPECT_EQ(out, stats);
    std::string pegs(8, '\xEE');
    AUD_MT_GetJitterPegs(5, 8, pegs.data());
    EXPECT_EQ(pegs, words({10, 11}));

    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 4u);
    // What each request must carry: its code, the number of answer bytes it waits for, and its
    // first argument. AUD_MT_GetJitterPegs(5, 8, ...) therefore has length 8 and argument 5.
    const struct {
        int code;
        uint32_t length, a;
    } want[] = {{97, 4, 0}, {30, 12, 0}, {92, 320, 3}, {42, 8, 5}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].event, want[i].code);
        // The reply queue's id is not known beforehand, so it is taken from the request itself;
        // the check that it is not 0 keeps this from passing when no queue was named.
        EXPECT_EQ(got[i].payload,
                  words({want[i].length, uint32_t(got[i].word(1)), want[i].a, 0, 0}));
        EXPECT_NE(got[i].word(1), 0);
    }
    EXPECT_TRUE(logged(log, "AUD_MT_GetStreamStats = 1 2 3 4\n", LOG_NOTICE));
    // The line has room for four words, but 8 bytes fill only two, so the other two must be logged
    // as 0.
    EXPECT_TRUE(logged(log, "AUD_GetJitterPegs = 10 11 0 0\n", LOG_NOTICE))
        << "only the bytes asked for are read";
}

// A null buffer must be noticed before the send. Otherwise the server would get a request whose
// answer has nowhere to go.
TEST(AudioRequests, AnsweredRequestsWithoutABufferSendNothing) {
    AudioStandin audio;
    size_t mark = audio.mark();
    AUD_MT_GetStreamStats(1, nullptr);
    AUD_MT_GetJitterPegs(1, 8, nullptr);
    EXPECT_TRUE(audio.requests_until_marker(mark).empty());
}

// A text goes out as its characters and two NULs: "ring1.raw" makes 9 + 2 = 11 bytes. Requests
// with code 91 put one byte in front, the second argument of AUD_Play_Tone_File or 6 for the
// built-in tones, so "tone.raw" makes 1 + 8 + 2 = 11. An empty text still sends its two NULs.
TEST(AudioRequests, TextPayloads) {
    AudioStandin audio;
    // The longest tone name that is accepted; with the leading byte and two NULs it makes 40
    // bytes. One character more is refused, as AToneNameTheServerCannotTakeIsRefused checks.
    const std::string name37(37, 'n');
    struct Case {
        const char *label;
        std::function<int()> call;
        int code;
        // A std::string built with an explicit length, since a plain C string would end at the
        // first of the NULs that belong to the payload.
        std::string payload;
    } cases[] = {
        {"AUD_Ring_Play", [] { return AUD_Ring_Play("ring1.raw"); }, 89,
         std::string("ring1.raw\0\0", 11)},
        {"AUD_Play_Tone_File", [] { return AUD_Play_Tone_File("tone.raw", 9); }, 91,
         std::string("\x09tone.raw\0\0", 11)},
        {"AUD_Play_Tone_File 37", [&] { return AUD_Play_Tone_File(name37.c_str(), 1); }, 91,
         "\x01" + name37 + std::string(2, '\0')},
        {"AUD_FIPS_Test", [] { return AUD_FIPS_Test("selftest"); }, 115,
         std::string("selftest\0\0", 10)},
        {"AUD_CallBackAlertStart", [] { return AUD_CallBackAlertStart(""); }, 87,
         std::string(2, '\0')},
        {"AUD_FullBattery_Start", AUD_FullBattery_Start, 91,
         std::string("\x06/audio/FullBattery.raw\0\0", 25)},
        {"AUD_LowBattery_Start", AUD_LowBattery_Start, 91,
         std::string("\x06/audio/LowBattery.raw\0\0", 24)},
        {"AUD_MsgToneStart", AUD_MsgToneStart, 91, std::string("\x06/audio/MsgTone.raw\0\0", 21)},
        {"AUD_Alert_Tone_Start", AUD_Alert_Tone_Start, 91,
         std::string("\x06/audio/AlertTone.raw\0\0", 23)},
    };
    for (const auto &c : cases) {
        size_t mark = audio.mark();
        EXPECT_EQ(c.call(), 0) << c.label;
        auto got = audio.requests_until_marker(mark);
        ASSERT_EQ(got.size(), 1u) << c.label;
        EXPECT_EQ(got[0].event, c.code) << c.label;
        EXPECT_EQ(got[0].payload, c.payload) << c.label;
    }
}

TEST(AudioRequests, ATextIsCutWhereAnyPayloadIs) {
    AudioStandin audio;
    std::string text(3000, 't');
    size_t mark = audio.mark();
    EXPECT_EQ(AUD_FIPS_Test(text.c_str()), 0);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 1u);
    // Of 3000 characters the first 1992 go out, and the two closing NULs are lost with the rest,
    // so a text this long arrives without a terminator. The call still returns 0.
    EXPECT_EQ(got[0].payload, std::string(1992, 't'));
}

TEST(AudioRequests, AToneNameTheServerCannotTakeIsRefused) {
    AudioStandin audio;
    // One character above the limit of 37.
    const std::string name38(38, 'n');
    size_t mark = audio.mark();
    size_t log = Syslog::mark();
    // Puts the ring state at 0 first; otherwise a ring left by an earlier test would look like one
    // started here.
    LD_ring(0);
    EXPECT_EQ(AUD_Play_Tone_File(name38.c_str(), 1), -1);
    EXPECT_EQ(AUD_Play_Tone_File(nullptr, 1), -1);
    // The name has to be checked before anything else is done, because a ring start also lights
    // the LED and changes the ring state. A refusal that came later would leave both set with no
    // ring playing.
    EXPECT_EQ(AUD_Ring_Start(1, name38.c_str()), -1);
    EXPECT_EQ(LD_getRingState(), 0) << "no ring started";
    EXPECT_EQ(AUD_Ring_Play(nullptr), -1);
    EXPECT_EQ(AUD_FIPS_Test(nullptr), -1);
    EXPECT_TRUE(audio.requests_until_marker(mark).empty()) << "not even the LED";
    EXPECT_TRUE(
        logged(log, "AUD_Ring_Start: file name longer than 37 characters refused\n", LOG_ERR));
}

TEST(AudioRequests, CustomTonesGoOnTheirQueues) {
    AudioStandin audio;
    // 36 different bytes, 0xA0 to 0xC3, so that a cut or shifted record does not compare equal.
    std::string record;
    for (int i = 0; i < 36; ++i) record += static_cast<char>(0xA0 + i);
    size_t mark = audio.mark();
    EXPECT_EQ(AUD_MT_StartCustomTone(record.data()), 0);
    // The two requests travel on different queues, which keep no order between them. Waiting until
    // the first has been seen is what makes got[0] the one from the tone queue.
    ASSERT_TRUE(audio.wait_for_requests(mark, 1));
    EXPECT_EQ(AUD_MT_StartCustomToneDsp(record.data()), 0);
    EXPECT_EQ(AUD_MT_StartCustomTone(nullptr), -1);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].queue, "tone");
    EXPECT_EQ(got[1].queue, "request");
    // Both calls send the same code and record; only the queue tells them apart.
    for (const auto &r : got) {
        EXPECT_EQ(r.event, 47);
        EXPECT_EQ(r.payload, record);
    }
}

// Ring state 0 means no ring, 1 a ring and 2 a playing file. The steps run in order and each
// starts from the state the last one left: AUD_StopRing must keep the 1 that AUD_MT_StartRinger
// set, while AUD_MT_StopRinger takes it to 0. LD_ring(5) gives 1, so the argument is not stored as
// it is.
TEST(AudioRing, TheRingStateFollowsTheRingRequests) {
    AudioStandin audio;
    const std::string name10 = "0123456789";
    struct Step {
        const char *label;
        std::function<int()> call;
        int state;               // afterwards
        std::vector<int> codes;  // sent, in order
    } steps[] = {
        {"AUD_Ring_Start", [&] { return AUD_Ring_Start(3, name10.c_str()); }, 1, {255, 17}},
        {"AUD_Ring_Stop", AUD_Ring_Stop, 0, {255, 18}},
        {"AUD_MT_StartRinger", AUD_MT_StartRinger, 1, {43}},
        {"AUD_StopRing", AUD_StopRing, 1, {44}},
        {"AUD_MT_StopRinger", AUD_MT_StopRinger, 0, {255, 18}},
        {"AUD_Ring_Play", [] { return AUD_Ring_Play("r.raw"); }, 2, {89}},
        {"LD_ring(0) from a playing file",
         [] {
             LD_ring(0);
             return 0;
         },
         0,
         {}},
        {"LD_ring(0) with no ring",
         [] {
             LD_ring(0);
             return 0;
         },
         0,
         {}},
        {"LD_ring(5)",
         [] {
             LD_ring(5);
             return 0;
         },
         1,
         {}},
    };
    for (const auto &s : steps) {
        size_t mark = audio.mark();
        EXPECT_EQ(s.call(), 0) << s.label;
        EXPECT_EQ(LD_getRingState(), s.state) << s.label;
        // The codes are compared as a list, so the order counts too: the LED request, 255, must go
        // out before the ring's own 17 or 18.
        std::vector<int> codes;
        auto got = audio.requests_until_marker(mark);
        for (const auto &r : got) codes.push_back(r.event);
        EXPECT_EQ(codes, s.codes) << s.label;
        if (codes == std::vector<int>{255, 17}) {
            EXPECT_EQ(got[0].payload, words({0, 5, 0, 0})) << "the LED for a ring";
            // The type byte 3, ten characters and two NULs, 13 bytes in all. The byte is a literal
            // of its own because digits written straight after \x03 would be read as part of the
            // escape.
            EXPECT_EQ(got[1].payload, "\x03" + name10 + std::string(2, '\0'));
        } else if (codes == std::vector<int>{255, 18}) {
            EXPECT_EQ(got[0].payload, words({0, 0, 2, 0})) << "the LED after a ring";
            EXPECT_EQ(got[1].payload, words({0, 0, 0, 0, 0}));
        }
    }
    // The setter returns the type it was given, and the getter and the global ringType must agree
    // with it.
    EXPECT_EQ(LD_setRingType(7), 7);
    EXPECT_EQ(LD_getRingType(), 7);
    EXPECT_EQ(ringType, 7);
}

TEST(AudioStream, StreamsAFile) {
    AudioStandin audio;
    // 2a is 42, which mode 2 hands back as its result.
    audio.answer(111, "bytes=2a000000");
    size_t mark = audio.mark();
    size_t log = Syslog::mark();
    // Clears the ring state so that the 2 checked below must come from the stream call.
    LD_ring(0);
    EXPECT_EQ(AUD_StreamAudio(2, 16, 1, "abcde"), 42) << "mode 2 returns the answer";
    EXPECT_EQ(LD_getRingState(), 2);
    // Modes 1 and 7 wait for no answer: they return 0, and their answer length and reply queue are
    // both 0.
    EXPECT_EQ(AUD_StreamAudio(1, 17, 0xFFFF, "abcdefgh"), 0);
    // 64 characters is the longest name accepted; WhatCannotBeStreamedIsRefused tries 65.
    EXPECT_EQ(AUD_StreamAudio(7, 176, 0, std::string(64, 'f').c_str()), 0);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].event, 111);
    // Answer length, reply queue and mode, then a word with the third argument in its high half
    // and the codec in its low half: 1 and 16 give 0x00010010, 0xFFFF and 17 give 0xFFFF0011. The
    // name follows, filled up with NULs to whole words, so "abcde" takes 8 bytes.
    EXPECT_EQ(got[0].payload,
              words({4, uint32_t(got[0].word(1)), 2, 0x00010010}) + std::string("abcde\0\0\0", 8));
    EXPECT_NE(got[0].word(1), 0);
    // A name of whole words goes without its NUL.
    EXPECT_EQ(got[1].payload, words({0, 0, 1, 0xFFFF0011}) + "abcdefgh");
    EXPECT_EQ(got[2].payload, words({0, 0, 7, 176}) + std::string(64, 'f'));
    EXPECT_TRUE(logged(log, "AUD_PlayStreamAudio CODEC type 16\n", LOG_NOTICE));
    EXPECT_TRUE(logged(log, "AUD Event = AUD_PlayStreamAudio 42\n", LOG_NOTICE));
    EXPECT_TRUE(logged(log, "AUD Event = AUD_PlayStreamAudio 0\n", LOG_NOTICE));
}

TEST(AudioStream, ControlsAStreamThatPlays) {
    AudioStandin audio;
    for (unsigned mode : {3u, 4u}) {
        // Reset for each mode, or the second pass would find the 2 that the first one left.
        LD_ring(0);
        size_t mark = audio.mark();
        // These modes use neither the codec, the third argument nor the name: 99, 5 and null are
        // accepted, the last word stays 0 and no name follows.
        EXPECT_EQ(AUD_StreamAudio(mode, 99, 5, nullptr), 0);
        EXPECT_EQ(LD_getRingState(), 2);
        auto got = audio.requests_until_marker(mark);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event, 111);
        EXPECT_EQ(got[0].payload, words({0, 0, mode, 0}));
    }
}

TEST(AudioStream, Mode0EndsTheRingUnlessACallIsInState4) {
    AudioStandin audio;
    struct Case {
        const char *label;
        // The case with -1 has to come first: once a later case has made the call-state block,
        // nothing in this test takes it away again.
        int call_state;  // -1: no call-state block
        bool ring_stopped;
    } cases[] = {{"no call-state block", -1, true},
                 {"call state 3", 3, true},
                 {"call state 4", 4, false},
                 {"call state 5", 5, true}};
    for (const auto &c : cases) {
        if (c.call_state >= 0) {
            ASSERT_EQ(initGZELPVarStruct(), 1);
            ASSERT_EQ(setCurrentCallState(c.call_state), 0);
        }
        size_t mark = audio.mark();
        EXPECT_EQ(AUD_StreamAudio(0, 16, 0, "x"), 0) << c.label;
        // In call state 4 nothing is sent, yet the ring state becomes 2. The case before it ended
        // at 0, so the call itself must have set it.
        EXPECT_EQ(LD_getRingState(), c.ring_stopped ? 0 : 2) << c.label;
        std::vector<int> codes;
        for (const auto &r : audio.requests_until_marker(mark)) codes.push_back(r.event);
        // AUD_Ring_Stop's LED and stop request; never code 111.
        const std::vector<int> want =
            c.ring_stopped ? std::vector<int>{255, 18} : std::vector<int>{};
        EXPECT_EQ(codes, want) << c.label;
    }
}

// Each refusal gives -1, sends nothing and logs what was wrong: the codec's number, or the length
// of the name, which is 0 for a null name as well as for an empty one.
TEST(AudioStream, WhatCannotBeStreamedIsRefused) {
    AudioStandin audio;
    struct Case {
        int codec;
        const char *file;
        std::string warning;
    } cases[] = {
        {18, "abc", "AUD_PlayStreamAudio CODEC type not supported 18\n"},
        {0, "abc", "AUD_PlayStreamAudio CODEC type not supported 0\n"},
        {16, nullptr, "AUD_PlayStreamAudio no file or invalid file name 0\n"},
        {16, "", "AUD_PlayStreamAudio no file or invalid file name 0\n"},
    };
    const std::string long_name(65, 'l');
    for (const auto &c : cases) {
        size_t mark = audio.mark();
        size_t log = Syslog::mark();
        // Mode 2 would wait for an answer, so the check that no request went out also shows that
        // the refusal comes before the exchange.
        EXPECT_EQ(AUD_StreamAudio(2, c.codec, 0, c.file), -1) << c.warning;
        EXPECT_TRUE(audio.requests_until_marker(mark).empty()) << c.warning;
        EXPECT_TRUE(logged(log, c.warning, LOG_WARNING));
    }
    size_t log = Syslog::mark();
    // The name is one character too long, and the warning gives its full length of 65.
    EXPECT_EQ(AUD_StreamAudio(1, 16, 0, long_name.c_str()), -1);
    EXPECT_TRUE(logged(log, "AUD_PlayStreamAudio no file or invalid file name 65\n", LOG_WARNING));
}

TEST(AudioLegacy, EachEntryPointOnlyLogsItsCall) {
    AudioStandin audio;
    struct Case {
        // For calls written as "f(), 0" the lambda supplies the 0 itself, so the result says
        // something about the entry point only where the call stands alone, as with
        // OpenRtpRxPortEX and its -1.
        std::function<int()> call;
        int result;
        std::string line;
    } cases[] = {
        {[] { return AUD_getTime(); }, 0, "*** AUD_getTime()\n"},
        {[] { return RTP_reInitRx(4), 0; }, 0, "*** RTP_reInitRx(4)\n"},
        {[] { return OpenRtpRxPortEX(1, 2, 3); }, -1,
         "*** OpenRtpRxPortEX(ch=1, addr=2, port=3)\n"},
        {[] { return AUD_setEncoderPacketType(1, 2), 0; }, 0,
         "*** AUD_setEncoderPacketType(ch=1, packetType=2)\n"},
        {[] { return RTP_setG711SizeTxPacket(1, 2), 0; }, 0,
         "*** RTP_setG711SizeTxPacket(ch=1, nFrm=2)\n"},
        {[] { return SetG723Mode(1, 2, 3, 4, -5), 0; }, 0, "*** SetG723Mode(1, 2, 3, 4, -5)\n"},
        {[] { return RTP_initTx(1, 2), 0; }, 0, "*** RTP_initTx(ch=1, startTx=2)\n"},
        {[] { return RTP_setRemoteAddr(1, 2, 3), 0; }, 0,
         "*** RTP_setRemoteAddr(ch=1, addr=2, port=3)\n"},
        {[] { return OpenRtpTxPort(1, 2, 3), 0; }, 0, "*** OpenRtpTxPort(ch=1, addr=2, port=3)\n"},
        {[] { return AUD_enableLecAdaptation(1, 2), 0; }, 0,
         "*** AUD_enableLecAdaptation(ch=1, 2)\n"},
        {[] { return AUD_enableSSuppr(1, 2), 0; }, 0, "*** AUD_enableSSuppr(ch=1, 2)\n"},
        {[] { return RTP_initSourceInfo(1, 2), 0; }, 0, "*** RTP_initSourceInfo(ch=1, 2)\n"},
        {[] { return AUD_stopCallProgressSignal(1), 0; }, 0,
         "*** AUD_stopCallProgressSignal(ch=1)\n"},
        {[] { return AUD_enableRtpTx(1, 2), 0; }, 0, "*** AUD_enableRtpTx(ch=1, 2)\n"},
        {[] { return AUD_enableRtpRx(1, 2), 0; }, 0, "*** AUD_enableRtpRx(ch=1, 2)\n"},
        {[] { return AUD_enableEncoding(1, 2), 0; }, 0, "*** AUD_enableEncoding(ch=1, 2)\n"},
        {[] { return LD_ring(1), 0; }, 0, "*** LD_ring(1) <== should be removed\n"},
        {[] { return AUD_getObject(1, 2); }, 0, "*** AUD_getObject(ch=1, 2)\n"},
        {[] { return CP_setCadence(), 0; }, 0, "*** CP_setCadence()\n"},
        {[] { return AUD_playCallProgressSignal(1, 2), 0; }, 0,
         "*** AUD_playCallProgressSignal(ch=1, 2)\n"},
        {[] { return RtpOpenSocket(9); }, 0, "*** RtpOpenSocket(9)\n"},
        {[] { return LD_setMuteEnable(1), 0; }, 0, "*** LD_setMuteEnable(1)\n"},
        {[] { return LDK_getHookState(); }, 0, "*** LDK_getHookState()\n"},
        {[] { return LD_setDtmfEchoEnable(1), 0; }, 0, "*** LD_setDtmfEchoEnable(1)\n"},
        {[] { return AUD_dtmfEchoOn(1), 0; }, 0, "*** AUD_dtmfEchoOn(1)\n"},
        {[] { return AUD_dtmfEchoOff(), 0; }, 0, "*** AUD_dtmfEchoOff()\n"},
        {[] { return useHandset(), 0; }, 0, "*** useHandset()\n"},
        {[] { return useSpeaker(), 0; }, 0, "*** useSpeaker()\n"},
    };
    // Taken once before the loop, so the single check at the end covers every entry point in the
    // table.
    size_t mark = audio.mark();
    for (const auto &c : cases) {
        size_t log = Syslog::mark();
        EXPECT_EQ(c.call(), c.result) << c.line;
        // Compares the whole list of error lines, so a second line from the same call fails the
        // test; logged() would accept it.
        EXPECT_EQ(audiotest::logged_at(log, LOG_ERR), std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(audio.requests_until_marker(mark).empty());
}
