// Fuzz target: the GUI process's reply to an HTTP POST request, read by the
// bridge from its reply FIFO: the result word and the reply text, which for
// a screenshot or a change request names a file holding the reply. The
// stand-in GUI reads each request and answers with the input's frame (and
// the reply file it names, where the input asks for one). Whatever the
// reply, the text handed back ends within the caller's buffer; a reply file
// is taken only from under /var/tmp, without "..", as a regular file not
// reached through a link, and only a file that was taken is removed.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/store/fifo.h"

namespace {

constexpr char kReplyFile[] = "/var/tmp/reply/answer";
constexpr char kOutside[] = "/tmp/elsewhere";

std::mutex m;
std::condition_variable cv;
std::string frame;  // what the GUI answers with
bool answered = false;

void gui() {
    int requests = fifoCreate("/var/tmp/POSTMSG");
    for (;;) {
        FifoMessage *msg = nullptr;
        int rc = fifoRead(requests, &msg, FIFO_READ_BLOCK);
        evqMsgFree(msg);
        if (rc != 0) continue;
        std::unique_lock lock(m);
        int fd = open("/var/tmp/RESPMSG", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            if (write(fd, frame.data(), frame.size()) < 0) {
            }
            close(fd);
        }
        answered = true;
        cv.notify_all();
    }
}

bool exists(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/tmp", "/var"});
    fuzz::make_folders("/var/tmp/reply");
    std::thread(gui).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    static const char *const kBodies[] = {"XML=<a/>", "Screenshot", "Change?x=1"};
    const int kind = in.ConsumeIntegralInRange(0, 2);
    const int32_t result = in.ConsumeBool() ? 0 : in.ConsumeIntegral<int32_t>();
    std::string text;
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            text = kReplyFile;
            break;
        case 1:
            text = kOutside;
            break;
        case 2:
            text = "/var/tmp/reply/../../tmp/elsewhere";
            break;
        default:
            text = in.ConsumeRandomLengthString(300);
            break;
    }
    const std::string content = in.ConsumeRandomLengthString(4096);
    fuzz::put_file(kReplyFile, content.data(), content.size());
    fuzz::put_file(kOutside, "keep", 4);
    if (in.ConsumeBool()) {  // the reply file a link to elsewhere
        unlink(kReplyFile);
        if (symlink(kOutside, kReplyFile) != 0) return 0;
    }
    // The frame: the result, then the text padded to whole words.
    std::string payload = text;
    payload.resize((payload.size() + 3) / 4 * 4, '\0');
    int32_t header[2] = {result, static_cast<int32_t>(payload.size() / 4)};
    {
        std::lock_guard lock(m);
        frame.assign(reinterpret_cast<const char *>(header), sizeof header);
        frame += payload;
        answered = false;
    }

    std::unique_ptr<char[]> reply(new char[GUI_HTTP_REPLY_LEN]);
    memset(reply.get(), 'r', GUI_HTTP_REPLY_LEN);
    const int rc = GUI_Handle_HTTP_Post(kBodies[kind], const_cast<char *>("one"),
                                        const_cast<char *>("two"), reply.get());
    {
        std::unique_lock lock(m);
        cv.wait(lock, [] { return answered; });
    }
    if (kind == 0) {
        FUZZ_PROMISE(rc == result);
        FUZZ_PROMISE(strnlen(reply.get(), GUI_HTTP_REPLY_LEN) < GUI_HTTP_REPLY_LEN);
        FUZZ_PROMISE(strcmp(reply.get(), text.c_str()) == 0);
        return 0;
    }
    // The file outside /var/tmp, and any link's target, are never touched.
    FUZZ_PROMISE(exists(kOutside));
    const bool taken = result == 0 && strcmp(text.c_str(), kReplyFile) == 0 &&
                       memcmp(reply.get(), content.data(), content.size()) == 0;
    if (rc == 0) FUZZ_PROMISE(taken && !exists(kReplyFile));
    if (result == 0 && rc != 0) FUZZ_PROMISE(rc == 7);
    if (result != 0) FUZZ_PROMISE(rc == result);
    return 0;
}
