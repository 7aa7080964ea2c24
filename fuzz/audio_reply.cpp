// Fuzz target: the answers the audio server puts on a process's reply queue,
// taken by the requests that wait for one. The stand-in server reads each
// request from the request queue and answers on the queue the request names
// with the input's messages: one or more, of any length. Whatever they hold,
// the request gets the first answer, cut to the length it asked for and
// zero past what came; what the server sent beyond it is dropped before the
// process's next request goes out, never taken as that request's answer.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "lib4619/audio/audio_client.h"

namespace {

struct Message {
    long type;
    char text[8192];
};

// The server's side: the answers for the next request, and when it is done.
std::mutex m;
std::condition_variable cv;
std::vector<std::string> answers;
bool answered = false;

int request_queue = -1;

void serve() {
    static Message msg;
    for (;;) {
        ssize_t n = msgrcv(request_queue, &msg, sizeof msg.text, 0, 0);
        if (n < 0) continue;
        int32_t words[7] = {};
        memcpy(words, msg.text, std::min<size_t>(sizeof words, static_cast<size_t>(n)));
        // {event, reply length, reply queue, a, b, c}
        const int32_t length = words[1], queue = words[2];
        std::unique_lock lock(m);
        if (length > 0) {
            for (const std::string &a : answers) {
                static Message out;
                out.type = 1;
                memcpy(out.text, a.data(), a.size());
                msgsnd(queue, &out, a.size(), 0);
            }
        }
        answered = true;
        cv.notify_all();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/var"});
    fuzz::make_folders("/var/tmp");
    close(open(AUD_EVENT_QUEUE_KEY_FILE, O_CREAT | O_RDWR | O_CLOEXEC, 0644));
    request_queue = msgget(ftok(AUD_EVENT_QUEUE_KEY_FILE, 0), IPC_CREAT | 0666);
    if (request_queue < 0) return 1;
    std::thread(serve).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int length = in.ConsumeIntegralInRange(-1, 600);
    std::vector<std::string> script;
    for (int n = in.ConsumeIntegralInRange(1, 4); n > 0; --n)
        script.push_back(in.ConsumeRandomLengthString(AUD_MSG_MAX_TEXT + 200));
    {
        std::lock_guard lock(m);
        answers = script;
        answered = false;
    }
    std::vector<uint8_t> reply(static_cast<size_t>(length > 0 ? length : 1), 0xAA);
    int words[5] = {0, 0, in.ConsumeIntegral<int>(), 0, 0};
    const int rc = sendAudioEventMsgQueueWithRsp(in.ConsumeIntegralInRange(1, 255), 3, words,
                                                 length, reply.data());
    if (length > 0) {
        std::unique_lock lock(m);
        cv.wait(lock, [] { return answered; });
        const std::string &first = script.front();
        const size_t got = std::min(first.size(), static_cast<size_t>(length));
        FUZZ_PROMISE(rc == static_cast<int>(got));
        FUZZ_PROMISE(memcmp(reply.data(), first.data(), got) == 0);
        for (size_t i = got; i < static_cast<size_t>(length); ++i) FUZZ_PROMISE(reply[i] == 0);
    } else if (length < 0) {
        FUZZ_PROMISE(rc == -1);
    } else {
        // No answer awaited: the request only goes out.
        std::unique_lock lock(m);
        cv.wait(lock, [] { return answered; });
        FUZZ_PROMISE(rc == 0);
    }
    return 0;
}
