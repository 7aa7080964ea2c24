// The audio client with none of its peers up: no audio server, no audio
// block, no settings; and at the end a request queue that was removed.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "lib4619/store/shstruct.h"
#include "tests/lib4619/audio/audio_test.h"

using audiotest::logged;
using audiotest::words;
using testbed::Syslog;

namespace {

// Looks the queue up without IPC_CREAT, so the result is -1 until the client has made the queue,
// and -1 again once it has been removed.
int request_queue() {
    return msgget(ftok(AUD_EVENT_QUEUE_KEY_FILE, 0), 0);
}

// The next request waiting on the request queue: event and payload.
struct Waiting {
    // Stays 0 when nothing was waiting; msgsnd accepts only types above 0, so a real request
    // cannot look like that.
    long type = 0;
    std::string text;
};

// Takes the oldest request of any type off the queue without waiting. Reading removes it, so a
// test that leaves a request behind hands it to the next take_request.
Waiting take_request() {
    struct {
        long type;
        char text[AUD_MSG_MAX_TEXT];
    } msg{};
    Waiting w;
    // The size counts the text alone, without the leading long.
    ssize_t n = msgrcv(request_queue(), &msg, sizeof msg.text, 0, IPC_NOWAIT);
    if (n < 0) return w;
    w.type = msg.type;
    w.text.assign(msg.text, static_cast<size_t>(n));
    return w;
}

}  // namespace

TEST(AudioWithoutPeers, RequestsWaitOnTheQueueTheClientMade) {
    EXPECT_EQ(AUD_handleEvent("AUD_MUTE", 1, 0, 0), 0);
    ASSERT_GE(request_queue(), 0) << "made by the first request";
    Waiting w = take_request();
    EXPECT_EQ(w.type, AUD_CLIENT_NOT_REGISTERED);
    EXPECT_EQ(w.text, words({22, 1, 0, 0, 0, 0}));
}

TEST(AudioWithoutPeers, WithoutTheBlockValuesFailButPathsAreStillAskedFor) {
    size_t log = Syslog::mark();
    EXPECT_EQ(AUD_getAudioPath(), -1);
    EXPECT_EQ(AUD_getVolume(11), -1);
    AUD_setAudioPath(2);
    // Code 1 goes out with zero words only: the path 2 that was passed in is not part of the
    // request.
    EXPECT_EQ(take_request().text, words({1, 0, 0, 0, 0, 0}));
    // Both checks below count lines, so every line has to have arrived first.
    testbed::Syslog::sync();
    EXPECT_EQ(Syslog::matching(log, ">> in getValue, rc=-1, errno=").size(), 2u);
    EXPECT_EQ(Syslog::matching(log, ">> in setValue, rc=-1, errno=").size(), 1u);
}

TEST(AudioWithoutPeers, WithoutTheSettingsNothingIsWrittenOrSwitched) {
    ASSERT_EQ(init_shstruct(GAUDIOVAR_KEY, GAUDIOVAR_SIZE, GAUDIOVAR_KEY, 1, 0), 1);
    // A recognisable value: reading 77 back afterwards shows that AUD_setInitValues wrote nothing
    // over it.
    AUD_setValue(AUD_KEY_SPEAKER_VOLUME, 77);
    size_t log = Syslog::mark();
    AUD_setInitValues();
    EXPECT_EQ(AUD_getValue(AUD_KEY_SPEAKER_VOLUME), 77);
    EXPECT_TRUE(logged(log, "AUD_setInitValues: no global mode settings, volumes unchanged\n",
                       LOG_WARNING));

    // No status to tell whether a voice stream comes in: no switch either way.
    AUD_setValue(AUD_KEY_AUDIO_PATH, AUD_PATH_HANDSET);
    EXPECT_EQ(AUD_autoEnableSpeaker(), 0);
    EXPECT_EQ(AUD_getAudioPath(), AUD_PATH_HANDSET);
    AUD_setValue(AUD_KEY_AUDIO_PATH, AUD_PATH_SPEAKER);
    EXPECT_EQ(AUD_resetAudioPath(), 0);
    EXPECT_EQ(AUD_getAudioPath(), AUD_PATH_SPEAKER);
    EXPECT_EQ(take_request().type, 0) << "nothing was asked of the server";
    rm_shstruct(GAUDIOVAR_KEY, GAUDIOVAR_SIZE, GAUDIOVAR_KEY, 1, 0);
}

// The steps build on each other: no reply queue gives -1, an empty one gives -8 after the time
// limit, and one holding an answer gives 0.
TEST(AudioWithoutPeers, AnAnswerCanBeTakenOffTheReplyQueueWithinATimeLimit) {
    int32_t words_in[AUD_MSG_MAX_TEXT / 4];
    size_t log = Syslog::mark();
    EXPECT_EQ(rcvAudioEventRspQueue(words_in), -1) << "no reply queue yet";
    EXPECT_TRUE(logged(log, "rcvAudioEventRspQueue read ERROR\n", LOG_ERR));

    // A buffer without a length makes the reply queue and waits for nothing.
    char unused[4];
    EXPECT_EQ(AUD_handleEventWithRsp("AUD_GetVersion", 0, 0, 0, 0, unused), 0);
    Waiting w = take_request();
    ASSERT_EQ(w.text.size(), 24u);
    int32_t qid;
    // The text is code, answer length, reply queue, then the arguments, so the queue id is the
    // third word, at byte 8.
    memcpy(&qid, w.text.data() + 8, 4);
    EXPECT_EQ(qid, 0) << "no queue named when no answer is awaited";

    log = Syslog::mark();
    EXPECT_EQ(rcvAudioEventRspQueue(words_in), -8);
    EXPECT_TRUE(logged(log, "rcvAudioEventRspQueue timed out \n", LOG_ERR));

    char key_file[64];
    FILE *f = fopen("/proc/self/cmdline", "r");
    ASSERT_NE(f, nullptr);
    // The reply queue's key file is named after the program, so the name is worked out here from
    // the first 19 bytes of the command line, with one byte left for the NUL. A long path is cut:
    // "/usr/local/bin/prog_test" gives "prog".
    char cmdline[20] = {};
    ASSERT_GT(fread(cmdline, 1, 19, f), 0u);
    fclose(f);
    const char *slash = strrchr(cmdline, '/');
    snprintf(key_file, sizeof key_file, "/var/tmp/audrspq-%s", slash ? slash + 1 : cmdline);
    int reply_queue = msgget(ftok(key_file, 0), 0);
    ASSERT_GE(reply_queue, 0);
    struct {
        long type;
        char text[6];
    } answer{5, {1, 2, 3, 4, 5, 6}};
    ASSERT_EQ(msgsnd(reply_queue, &answer, sizeof answer.text, 0), 0);
    // Filled with 0xEE so that the two zero bytes after the six sent must have been written by the
    // call.
    memset(words_in, 0xEE, sizeof words_in);
    log = Syslog::mark();
    EXPECT_EQ(rcvAudioEventRspQueue(words_in), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(words_in), 8),
              std::string("\x01\x02\x03\x04\x05\x06\0\0", 8))
        << "padded to whole words";
    EXPECT_TRUE(logged(log, "rcvAudioEventRspQueue result ready\n", LOG_INFO));
}

// Last: the process keeps the id of the queue it removes here.
TEST(AudioWithoutPeers, ARemovedQueueFailsTheSendOnly) {
    // Makes sure that the queue exists and that the client holds its id before the queue is
    // removed.
    ASSERT_EQ(AUD_handleEvent("AUD_MUTE", 1, 0, 0), 0);
    ASSERT_EQ(msgctl(request_queue(), IPC_RMID, nullptr), 0);
    size_t log = Syslog::mark();
    EXPECT_EQ(sendAudioEventMsgQueue(22, 0, nullptr), -1);
    // The same failed send that gives -1 from the transport is reported as 0 here.
    EXPECT_EQ(AUD_handleEvent("AUD_MUTE", 1, 0, 0), 0);
    EXPECT_EQ(AUD_MT_RTPGetPortNumber(), -1) << "nothing sent, so nothing awaited";
    EXPECT_EQ(AUD_StreamAudio(2, 16, 0, "f"), 0);
    EXPECT_TRUE(audiotest::logged_at(log, LOG_ERR).empty()) << "a failed send is not logged";
}
