// Requests as the audio server stand-in reads them off its queues: who sent
// them (the client id from the process name), their size limits, the queues
// made on first use, and the words of named requests.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "tests/lib4619/audio/audio_test.h"

using audiotest::logged;
using audiotest::words;
using testbed::AudioStandin;
using testbed::Syslog;

namespace {

// Each test passes its own tag, so the output files of different tests do not overwrite each
// other. The callers' output is read back only after they have ended.
std::string out_path(const char *tag) {
    return std::string("/var/tmp/audio-caller.") + tag;
}

// The lines a caller wrote to its output file.
std::string caller_output(const std::string &path) {
    return testbed::read_file(path);
}

// Runs one caller to its end; its exit status.
int run_caller(const std::string &name, const std::vector<std::string> &args,
               const std::string &out = "/dev/null") {
    // The exit status tells only that the caller ran to its end. A refused send still exits with 0
    // and shows as "-1" in the output file, so a test about a send's result has to read that file.
    auto child = testbed::spawn_audio_caller(name, args, out);
    return child.wait();
}

}  // namespace

// Each row needs a process of its own, because the id follows from the name the process was
// started with. "/usr/local/bin/javaw" is 20 bytes long; cut to 19 it ends in "java", so the row
// for java matches and the type is 3.
TEST(AudioClients, TheClientIdComesFromTheProcessName) {
    AudioStandin audio;
    struct Case {
        const char *argv0;
        long type;
    } cases[] = {
        {"zelp", 1},
        {"gui", 2},
        {"java", 3},
        {"audiosvr", 4},
        {"dspx", 5},
        {"phone", 6},
        {"/opt/bin/gui", 2},          // the last path component counts
        {"not_registered", 6},        // the fallback row is never compared
        {"/usr/local/bin/javaw", 3},  // cut to "/usr/local/bin/java"
    };
    for (const auto &c : cases) {
        // The mark is taken before the caller starts, so that requests of the earlier rows are
        // left out and exactly one is expected. The argument "01000000" is four bytes in hex,
        // which read as a little-endian word give the 1 compared below.
        size_t mark = audio.mark();
        ASSERT_EQ(run_caller(c.argv0, {"send", "22", "01000000"}), 0) << c.argv0;
        auto got = audio.requests_until_marker(mark);
        ASSERT_EQ(got.size(), 1u) << c.argv0;
        EXPECT_EQ(got[0].type, c.type) << c.argv0;
        EXPECT_EQ(got[0].event, 22) << c.argv0;
        EXPECT_EQ(got[0].payload, words({1})) << c.argv0;
    }
}

TEST(AudioClients, AnUnknownNameIsSentAsNotRegisteredWithAWarning) {
    AudioStandin audio;
    size_t log = Syslog::mark();
    // This name also yields type 6 in the table above, but by falling through to the last row. The
    // warnings checked here are what tells that apart from a real match.
    auto child = testbed::spawn_audio_caller("phone", {"send", "22", ""}, "/dev/null");
    pid_t pid = child.pid();
    ASSERT_EQ(child.wait(), 0);
    ASSERT_TRUE(logged(log, "module name phone <----> table name not_registered\n", LOG_WARNING));
    std::vector<std::string> lines;
    // Other processes may log in the same span, so the lines are narrowed to the caller's pid and
    // to warnings. Comparing the whole vector then fixes both the order of the two lines and that
    // there is no third.
    for (const auto &e : Syslog::since(log))
        if (e.pid == pid && e.level() == LOG_WARNING) lines.push_back(e.text);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Pls add client name to file libaudio\n",
                                        "module name phone <----> table name not_registered\n"}));
}

TEST(AudioClients, ANameCutAt19BytesNamesTheReplyQueue) {
    AudioStandin audio;
    // The answer's bytes d2 04 00 00 are the little-endian word 0x04d2, which is the 1234 the
    // caller prints.
    audio.answer(97, "bytes=d2040000");
    size_t log = Syslog::mark();
    std::string out = out_path("cut");
    // The old file goes first, so that output left by an earlier run cannot satisfy the check.
    unlink(out.c_str());
    ASSERT_EQ(run_caller("/usr/local/bin/audioclient", {"port"}, out), 0);
    EXPECT_EQ(caller_output(out), "1234\n");
    // "/usr/local/bin/" takes 15 of the 19 bytes, which leaves "audi" of the last component. Two
    // programs whose paths agree in the first 19 bytes would therefore share this key file, and
    // with it the reply queue.
    EXPECT_TRUE(testbed::file_exists("/var/tmp/audrspq-audi"));
    EXPECT_TRUE(logged(log, "AUD RSP Q Name /var/tmp/audrspq-audi\n", LOG_INFO));
}

TEST(AudioClients, AProcessNamedNoneCannotSend) {
    // Its id is 0, which a queue refuses as a message type.
    AudioStandin audio;
    size_t mark = audio.mark();
    std::string out = out_path("none");
    unlink(out.c_str());
    // msgsnd accepts only message types above 0, so the send fails inside the caller, which prints
    // -1 and still exits with 0.
    ASSERT_EQ(run_caller("none", {"send", "22", "01000000"}, out), 0);
    EXPECT_EQ(caller_output(out), "-1\n");
    EXPECT_TRUE(audio.requests_until_marker(mark).empty());
}

TEST(AudioTransport, APayloadIsCutAfter1992Bytes) {
    AudioStandin audio;
    std::string payload(2000, '\0');
    // The step of 7 makes the bytes run through all 256 values before they repeat, so a payload
    // that is shifted or cut in the wrong place does not compare equal.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + 1);
    struct Case {
        int length;
        // The type word takes 4 bytes, so the largest payload of 1992 gives 1996. A length of 1993
        // or 2000 ends at the same 1996 and is still sent; only the error line tells the caller's
        // side of the cut.
        size_t size;  // after the type word
        bool too_long;
    } cases[] = {{0, 4, false}, {1992, 1996, false}, {1993, 1996, true}, {2000, 1996, true}};
    for (const auto &c : cases) {
        size_t mark = audio.mark();
        size_t log = Syslog::mark();
        ASSERT_EQ(sendAudioEventMsgQueue(0x1AB, c.length, payload.data()), 0) << c.length;
        auto got = audio.requests_until_marker(mark);
        ASSERT_EQ(got.size(), 1u) << c.length;
        // 0x1AB does not fit in a byte: the 0x100 is dropped and 0xAB arrives.
        EXPECT_EQ(got[0].event, 0xAB) << "the event's low byte";
        EXPECT_EQ(got[0].size, c.size) << c.length;
        EXPECT_EQ(got[0].payload, payload.substr(0, c.size - 4)) << c.length;
        auto errors = audiotest::logged_at(log, LOG_ERR);
        EXPECT_EQ(errors.size(), c.too_long ? 1u : 0u) << c.length;
        if (c.too_long && !errors.empty()) {
            // The number is the size after the cut, type word included, so 1993 and 2000 log the
            // same text.
            EXPECT_EQ(errors[0], "msg too long 1996");
        }
    }
}

TEST(AudioTransport, BadLengthsSendNothing) {
    AudioStandin audio;
    size_t mark = audio.mark();
    char byte = 1;
    EXPECT_EQ(sendAudioEventMsgQueue(22, -1, &byte), -1);
    // The null pointer is refused because the length says that there are 4 bytes to copy. A null
    // payload with length 0 is a valid request, as the queue test below shows with msg_send_audio.
    EXPECT_EQ(sendAudioEventMsgQueue(22, 4, nullptr), -1);
    EXPECT_TRUE(audio.requests_until_marker(mark).empty());
}

TEST(AudioTransport, TheToneQueueCarriesWhatIsSentOnIt) {
    AudioStandin audio;
    size_t mark = audio.mark();
    ASSERT_EQ(sendAudioEventToneMsgQueue(47, 4, "\x01\x02\x03\x04"), 0);
    // This has to be an ASSERT, since got[0] is read below without a further check of the size.
    ASSERT_TRUE(audio.wait_for_requests(mark, 1));
    auto got = audio.requests(mark);
    EXPECT_EQ(got[0].queue, "tone");
    EXPECT_EQ(got[0].event, 47);
    EXPECT_EQ(got[0].payload, "\x01\x02\x03\x04");
}

// The caller's id variable holds the state: -1 means that no queue has been made yet. The test
// goes through a failed creation, a successful one and a reuse with the same variable, then reads
// the queue directly.
TEST(AudioTransport, AQueueIsMadeOnFirstUseAndAFailureTriedAgain) {
    const char *dir = "/var/tmp/audio-keys";
    const std::string key_file = std::string(dir) + "/q";
    rmdir(dir);
    int id = -1;
    size_t log = Syslog::mark();
    // The directory is missing, so the key file cannot be created and errno is 2 (ENOENT), the
    // number in the log line. The id has to stay -1, or the next call would take the queue as made
    // and send to a bad id.
    EXPECT_EQ(msg_send_audio(&id, key_file.c_str(), 5, 0, nullptr), -1);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(
        logged(log, "AudRspQueue_init, failed to create file " + key_file + ": 2 \n", LOG_ERR));

    ASSERT_EQ(mkdir(dir, 0755), 0);
    log = Syslog::mark();
    ASSERT_EQ(msg_send_audio(&id, key_file.c_str(), 5, 4, "abcd"), 0);
    ASSERT_NE(id, -1);
    EXPECT_TRUE(logged(log, key_file + " file created\n", LOG_INFO));
    char line[64];
    snprintf(line, sizeof line, "create audEventQueueId -  msgGet qid = : %x \n", id);
    EXPECT_TRUE(logged(log, line, LOG_INFO));
    // ftok derives the key from the file's inode and device and the project number 0. msgget
    // without IPC_CREAT only looks up, so the same id proves that another process can find the
    // queue through the key file.
    EXPECT_EQ(msgget(ftok(key_file.c_str(), 0), 0), id);
    msqid_ds info{};
    ASSERT_EQ(msgctl(id, IPC_STAT, &info), 0);
    EXPECT_EQ(info.msg_perm.mode & 0777, 0660u);

    // Made once: the next request only sends.
    log = Syslog::mark();
    ASSERT_EQ(msg_send_audio(&id, key_file.c_str(), 6, 0, nullptr), 0);
    EXPECT_FALSE(audiotest::logged_containing(log, "msgGet qid"));

    // What went on the queue: the client id, the event word, the payload.
    struct {
        long type;
        char text[16];
    } msg{};
    // msgrcv does not count the message type in its result: 4 bytes of event word and 4 of payload
    // make 8. The second message has no payload and gives 4. Type 0 takes the oldest message
    // whoever sent it, and IPC_NOWAIT makes an absent message fail instead of blocking the test.
    ASSERT_EQ(msgrcv(id, &msg, sizeof msg.text, 0, IPC_NOWAIT), 8);
    EXPECT_EQ(msg.type, AUD_CLIENT_NOT_REGISTERED);
    EXPECT_EQ(std::string(msg.text, 8), words({5}) + "abcd");
    ASSERT_EQ(msgrcv(id, &msg, sizeof msg.text, 0, IPC_NOWAIT), 4);
    // A System V queue outlives the process that made it, so it has to be removed by hand.
    msgctl(id, IPC_RMID, nullptr);
}

TEST(AudioNamedRequests, WordsWithAndWithoutAnAnswer) {
    AudioStandin audio;
    // The answer has to be set before the request goes out, because AUD_handleEventWithRsp fills
    // the caller's buffer before it returns.
    audio.answer(30, "bytes=0102030405060708090a0b0c");
    size_t mark = audio.mark();
    size_t log = Syslog::mark();
    EXPECT_EQ(AUD_handleEvent("AUD_MUTE", 1, 0, 0), 0);
    unsigned char version[12] = {};
    // The buffer length, 12, is also sent as the first payload word, with the id of the reply
    // queue behind it. The three arguments follow in the last three words.
    EXPECT_EQ(AUD_handleEventWithRsp("AUD_GetVersion", 7, 8, 9, sizeof version, version), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(version), 12),
              "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c");
    // A buffer without a length: no answer awaited, the first words stay 0.
    EXPECT_EQ(AUD_handleEventWithRsp("AUD_GetVersion", 4, 5, 6, 0, version), 0);
    auto got = audio.requests_until_marker(mark);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].event, 22);
    // Five payload words of 4 bytes and the 4-byte event word make 24.
    EXPECT_EQ(got[0].size, 24u);
    // Sent through AUD_handleEvent, the argument 1 sits in the first word, not in the third as in
    // the requests made by AUD_handleEventWithRsp.
    EXPECT_EQ(got[0].payload, words({1, 0, 0, 0, 0}));
    EXPECT_EQ(got[1].event, 30);
    // The second word is taken from the request itself, since the queue id is not known
    // beforehand. It is checked against the key file at the end.
    EXPECT_EQ(got[1].payload, words({12, static_cast<uint32_t>(got[1].word(1)), 7, 8, 9}));
    EXPECT_EQ(got[2].payload, words({0, 0, 4, 5, 6}));

    // The reply queue named is this process's, keyed by its own key file.
    char cmdline[20] = {};
    FILE *f = fopen("/proc/self/cmdline", "r");
    ASSERT_NE(f, nullptr);
    // Reading at most 19 bytes repeats the cut the library makes to the process name, and the
    // zeroed twentieth byte ends the string. Arguments in cmdline are separated by NULs, so
    // strrchr does not look past the program's own name.
    size_t n = fread(cmdline, 1, 19, f);
    fclose(f);
    ASSERT_GT(n, 0u);
    const char *slash = strrchr(cmdline, '/');
    std::string key_file = std::string("/var/tmp/audrspq-") + (slash ? slash + 1 : cmdline);
    EXPECT_EQ(msgget(ftok(key_file.c_str(), 0), 0), got[1].word(1));

    EXPECT_TRUE(logged(log, "AUD Event = AUD_MUTE: 1 0 0 \n", LOG_NOTICE));
    EXPECT_TRUE(logged(log, "AUD Event = AUD_GetVersion: 7 8 9 \n", LOG_NOTICE));
}

// Names are compared exactly: another case or a trailing space makes a name unknown. Refusal
// happens before the notice is logged, so neither the queue nor the log shows the attempt.
TEST(AudioNamedRequests, ANameWithoutARowSendsAndLogsNothing) {
    AudioStandin audio;
    size_t mark = audio.mark();
    size_t log = Syslog::mark();
    int answer = 0;
    EXPECT_EQ(AUD_handleEventWithRsp("AUD_Mute", 1, 0, 0, 0, nullptr), 255) << "exact case";
    EXPECT_EQ(AUD_handleEventWithRsp("AUD_MUTE ", 1, 0, 0, 4, &answer), 255);
    EXPECT_EQ(AUD_handleEventWithRsp("", 1, 0, 0, 0, nullptr), 255) << "the end row's name";
    EXPECT_EQ(AUD_handleEventWithRsp(nullptr, 1, 0, 0, 0, nullptr), 255);
    // Without a response the result is 0 even for an unknown name, so a caller of AUD_handleEvent
    // cannot take 0 as proof that a request was sent.
    EXPECT_EQ(AUD_handleEvent("AUD_SET_HEADSET_RINGER_VOLUME", 1, 0, 0), 0);
    EXPECT_TRUE(audio.requests_until_marker(mark).empty());
    EXPECT_FALSE(audiotest::logged_containing(log, "AUD Event"));
}
