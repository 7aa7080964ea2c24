// Fuzz target: the bytes a FIFO reader finds in its FIFO, read frame by frame
// with fifoTimedRead as the library's readers do (no waiting, in mode 0 and
// in another timed mode). Whatever the bytes, each read gives exactly the
// frame that stands at that place of the stream, with its zero byte after the
// payload, or the result that says why not; a count that is negative or
// larger than a FIFO can carry is refused before anything is allocated.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "lib4619/store/fifo.h"

namespace {

constexpr char kPath[] = "/var/tmp/fuzzfifo";
int reader = -1;
int writer = -1;

int32_t word_at(const uint8_t *p) {
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

void drain() {
    uint8_t sink[4096];
    while (read(reader, sink, sizeof sink) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/var"});
    fuzz::make_folders("/var/tmp");
    reader = fifoCreate(kPath);
    writer = open(kPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0 || writer < 0) return 1;
    fcntl(writer, F_SETPIPE_SZ, FIFO_MAX_FRAME_BYTES);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int mode = data[0] & 1 ? 2 : FIFO_READ_TIMED;
    const int timeout = mode == FIFO_READ_TIMED ? -8 : -6;
    const uint8_t *stream = data + 1;
    const size_t length = size - 1;
    if (length > 0 && write(writer, stream, length) != static_cast<ssize_t>(length)) return 0;

    const timeval none{0, 0};
    for (size_t at = 0;;) {
        FifoMessage *msg = nullptr;
        int rc = fifoTimedRead(reader, &msg, mode, &none);
        const size_t left = length - at;
        if (left < 8) {
            // No whole header: nothing is handed out.
            FUZZ_PROMISE(rc == timeout && msg == nullptr);
            break;
        }
        const int32_t type = word_at(stream + at);
        const int32_t count = word_at(stream + at + 4);
        if (count < 0 || count > FIFO_MAX_WORDS) {
            FUZZ_PROMISE(rc == -5 && msg == nullptr);
            at += 8;  // the next read starts after the refused header
            continue;
        }
        FUZZ_PROMISE(msg != nullptr && msg->type == type && msg->count == count);
        const size_t payload = 4 * static_cast<size_t>(count);
        if (left - 8 < payload) {
            // The payload did not all come: the caller frees what there is.
            FUZZ_PROMISE(rc == timeout);
            evqMsgFree(msg);
            break;
        }
        FUZZ_PROMISE(rc == 0);
        FUZZ_PROMISE(memcmp(msg->words, stream + at + 8, payload) == 0);
        FUZZ_PROMISE(reinterpret_cast<const char *>(msg->words)[payload] == '\0');
        evqMsgFree(msg);
        at += 8 + payload;
    }
    drain();
    return 0;
}
