// Requests that wait for the audio server's answer: what reaches the caller,
// leftovers of earlier exchanges, a server that does not answer, and
// several threads and processes asking at once.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "tests/lib4619/audio/audio_test.h"

using audiotest::logged;
using audiotest::words;
using testbed::AudioStandin;
using testbed::Syslog;
using namespace std::chrono_literals;

namespace {

constexpr int kVersion = 30;  // "AUD_GetVersion"
constexpr int kPort = 97;     // "AUD_RTPGetPortNumber"

// One exchange straight through the transport: the result and the bytes
// the caller's buffer holds afterwards (it starts as 0xEE bytes).
struct Exchange {
    int result;
    std::string reply;
};

Exchange ask(int length) {
    int words[5] = {0, 0, 1, 2, 3};
    std::string reply(static_cast<size_t>(length), '\xEE');
    int rc = sendAudioEventMsgQueueWithRsp(kVersion, 3, words, length, reply.data());
    return {rc, reply};
}

// The largest number of exchanges that stood open at once on any one reply
// queue, and over all queues, from the stand-in's journal.
struct Overlap {
    int per_queue = 0;
    int overall = 0;
};

Overlap overlap(const AudioStandin &audio, size_t mark) {
    auto requests = audio.requests(mark);
    auto answers = audio.answers(mark);
    auto order = audio.sequence(mark);
    std::map<int, int> open;
    int total = 0;
    Overlap o;
    size_t r = 0, a = 0;
    for (const auto &what : order) {
        if (what == "request") {
            int q = requests[r++].word(1);
            o.per_queue = std::max(o.per_queue, ++open[q]);
            o.overall = std::max(o.overall, ++total);
        } else {
            --open[answers[a++].queue];
            --total;
        }
    }
    return o;
}

}  // namespace

TEST(AudioAnswers, WhatTheServerSendsIsWhatTheCallerGets) {
    AudioStandin audio;
    struct Case {
        std::string rule;
        int length;
        int result;
        std::string reply;
    } cases[] = {
        {"bytes=0a0b0c0d", 4, 4, "\x0a\x0b\x0c\x0d"},
        // Shorter than asked: zeros after what came.
        {"bytes=aabb size=2", 8, 2, std::string("\xaa\xbb\0\0\0\0\0\0", 8)},
        {"size=0", 4, 0, std::string(4, '\0')},
        // Longer than asked: cut, and the queue is not blocked by it.
        {"bytes=11223344556677889900 size=10", 4, 4, "\x11\x22\x33\x44"},
        {"bytes=" + std::string(2000, 'a') + " size=1000", 16, 16, std::string(16, '\xaa')},
    };
    for (const auto &c : cases) {
        audio.answer(kVersion, c.rule);
        Exchange e = ask(c.length);
        EXPECT_EQ(e.result, c.result) << c.rule;
        EXPECT_EQ(e.reply, c.reply) << c.rule;
    }
    // The answer after the long ones came through whole.
    audio.answer(kVersion, "bytes=01020304");
    EXPECT_EQ(ask(4).reply, "\x01\x02\x03\x04");
}

TEST(AudioAnswers, ALongAnswerIsCutAndLogged) {
    AudioStandin audio;
    audio.answer(kVersion, "bytes=1122334455 size=5");
    size_t log = Syslog::mark();
    EXPECT_EQ(ask(4).result, 4);
    EXPECT_TRUE(logged(log, "AudEventRspQueue - answer longer than 4 bytes cut\n", LOG_WARNING));
}

TEST(AudioAnswers, TheExchangeIsLogged) {
    AudioStandin audio;
    audio.answer(kVersion, "bytes=01020304");
    size_t log = Syslog::mark();
    size_t mark = audio.mark();
    int words[5] = {};
    char reply[4];
    ASSERT_EQ(sendAudioEventMsgQueueWithRsp(kVersion, 3, words, 4, reply), 4);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 1u);
    char line[160];
    snprintf(line, sizeof line, "AudEventRspQueue -  msgrcv qid : 0x%x, buf 0x%x, size 4 rv 4\n",
             static_cast<unsigned>(got[0].word(1)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(reply)));
    EXPECT_TRUE(logged(log, line, LOG_NOTICE));
    EXPECT_EQ(words[0], 4) << "the caller's words carry the length";
    EXPECT_EQ(words[1], got[0].word(1)) << "and the reply queue";
}

TEST(AudioAnswers, LeftoversOfEarlierExchangesAreDropped) {
    AudioStandin audio;
    // The server answers one request twice; the second answer must not be
    // taken for the answer to the next request.
    audio.answer(kVersion, "bytes=01000000 count=2");
    size_t mark = audio.mark();
    ASSERT_EQ(ask(4).reply, words({1}));
    ASSERT_TRUE(audio.wait_for_answers(mark, 2));
    audio.answer(kVersion, "bytes=02000000");
    size_t log = Syslog::mark();
    EXPECT_EQ(ask(4).reply, words({2}));
    EXPECT_TRUE(logged(log, "AudEventRspQueue - dropped a stale answer of 4 bytes\n", LOG_WARNING));
}

TEST(AudioAnswers, ASilentServerHoldsOnlyTheCallersThatWait) {
    AudioStandin audio;
    audio.answer(kPort, "bytes=39300000 hold");  // 12345, once released
    audio.answer(kVersion, "bytes=000000000000000000000000");
    size_t mark = audio.mark();

    std::atomic<int> port{0};
    std::thread first([&] { port = AUD_MT_RTPGetPortNumber(); });
    ASSERT_TRUE(audio.wait_for_requests(mark, 1));

    // Requests without an answer go out while it waits.
    EXPECT_EQ(AUD_MT_Mute(1), 0);
    EXPECT_EQ(AUD_MT_SetState(2), 0);
    EXPECT_EQ(LED_Set_Status_Color(1, 2, 3, 4), 0);
    auto sent = audio.requests_until_marker(mark);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].event, 22);
    EXPECT_EQ(sent[2].event, 83);
    EXPECT_EQ(sent[3].event, 255);

    // Another request that waits queues up behind the first, unsent.
    std::atomic<bool> second_done{false};
    std::thread second([&] {
        AUD_MT_GetVersion();
        second_done = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(second_done);
    EXPECT_EQ(port, 0);
    for (const auto &r : audio.requests(mark)) EXPECT_NE(r.event, kVersion);

    audio.release(kPort);
    first.join();
    second.join();
    EXPECT_EQ(port, 12345);
    EXPECT_TRUE(second_done);
    auto after = audio.requests(mark);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().event, kVersion);
}

TEST(AudioAnswers, ResetEndsAWaitAndItsLateAnswerIsDropped) {
    AudioStandin audio;
    audio.answer(kPort, "bytes=34120000 hold");
    size_t mark = audio.mark();
    size_t log = Syslog::mark();

    // Nothing waits: nothing happens.
    AUD_MT_ResetStreamStat();
    EXPECT_FALSE(audiotest::logged_containing(log, "abandoned"));

    std::atomic<int> port{0};
    std::thread waiting([&] { port = AUD_MT_RTPGetPortNumber(); });
    ASSERT_TRUE(audio.wait_for_requests(mark, 1));
    AUD_MT_ResetStreamStat();
    waiting.join();
    EXPECT_EQ(port, -1) << "no answer came";
    EXPECT_TRUE(logged(log, "AudEventRspQueue - waiting for the answer abandoned\n", LOG_NOTICE));
    EXPECT_TRUE(audiotest::logged_containing(log, "AudEventRspQueue failed -  msgrcv qid"));

    // The answer comes after all; the next exchange is not fooled by it.
    audio.release(kPort);
    ASSERT_TRUE(audio.wait_for_answers(mark, 1));
    audio.answer(kPort, "bytes=78560000");
    EXPECT_EQ(AUD_MT_RTPGetPortNumber(), 0x5678);
    // And nothing reset sent went to the audio server.
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event, kPort);
    EXPECT_EQ(got[1].event, kPort);
}

TEST(AudioAnswers, TwoThreadsGetTheirOwnAnswers) {
    AudioStandin audio;
    audio.answer(kVersion, "echo delay=2");
    auto asker = [](int id, std::atomic<int> &mismatches) {
        for (int turn = 0; turn < 25; ++turn) {
            int32_t answer[3] = {-1, -1, -1};
            AUD_handleEventWithRsp("AUD_GetVersion", id, turn, 0, sizeof answer, answer);
            if (answer[0] != id || answer[1] != turn || answer[2] != 0) ++mismatches;
        }
    };
    std::atomic<int> mismatches{0};
    std::thread a(asker, 100, std::ref(mismatches));
    std::thread b(asker, 200, std::ref(mismatches));
    a.join();
    b.join();
    EXPECT_EQ(mismatches, 0);
}

namespace {

// Two processes of the given names ask count times each, at once, with
// their own ids, and check every answer (the stand-in echoes, 20 ms later).
// The reply queues their requests named, by client id.
std::map<long, std::set<int>> ask_at_once(AudioStandin &audio, size_t mark, const char *first,
                                          const char *second, int count) {
    audio.answer(kVersion, "echo delay=20");
    const std::string out = "/var/tmp/audio-asks";
    unlink(out.c_str());
    const std::string n = std::to_string(count);
    auto one = testbed::spawn_audio_caller(first, {"asks", n, "AUD_GetVersion", "1"}, out);
    auto two = testbed::spawn_audio_caller(second, {"asks", n, "AUD_GetVersion", "2"}, out);
    EXPECT_EQ(one.wait(), 0);
    EXPECT_EQ(two.wait(), 0);
    EXPECT_EQ(testbed::read_file(out), "ok " + n + "\nok " + n + "\n") << "every answer its own";
    auto got = audio.requests(mark);
    EXPECT_EQ(got.size(), 2u * count);
    std::map<long, std::set<int>> queues;
    for (const auto &r : got) queues[r.type].insert(r.word(1));
    return queues;
}

}  // namespace

TEST(AudioAnswers, ProcessesOfDifferentNamesAskAtOnce) {
    AudioStandin audio;
    size_t mark = audio.mark();
    auto queues = ask_at_once(audio, mark, "gui", "zelp", 10);
    ASSERT_EQ(queues.size(), 2u);
    ASSERT_EQ(queues[AUD_CLIENT_GUI].size(), 1u);
    ASSERT_EQ(queues[AUD_CLIENT_ZELP].size(), 1u);
    EXPECT_NE(*queues[AUD_CLIENT_GUI].begin(), *queues[AUD_CLIENT_ZELP].begin())
        << "a reply queue of its own each";
    EXPECT_EQ(overlap(audio, mark).overall, 2) << "neither waited for the other";
}

TEST(AudioAnswers, ProcessesOfOneNameShareAQueueAndTakeTurns) {
    AudioStandin audio;
    size_t mark = audio.mark();
    auto queues = ask_at_once(audio, mark, "java", "java", 6);
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[AUD_CLIENT_JAVA].size(), 1u) << "one reply queue for the name";
    EXPECT_EQ(overlap(audio, mark).per_queue, 1) << "one exchange at a time on it";
    EXPECT_TRUE(testbed::file_exists("/var/tmp/audrspq-java"));
}
