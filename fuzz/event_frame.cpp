// Fuzz target: the byte stream a subscriber's receive thread reads from the
// event manager's socket, until the stream ends. Whatever the bytes, the
// callback gets exactly the whole frames of the stream whose class is in the
// mask, in order, each with its zero byte after the payload; a count that is
// negative or larger than a FIFO can carry ends the subscription before
// anything is allocated, and so does a frame cut short. At the end the
// process is unsubscribed (socket -1, mask 0), so the next subscription
// connects afresh.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz/support/check.h"
#include "lib4619/events/events.h"
#include "lib4619/store/fifo.h"

namespace {

const uint8_t *stream;
size_t length;
size_t at;  // where the next frame the callback may see begins
unsigned mask;

int32_t word_at(const uint8_t *p) {
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Steps over the frames the thread read but kept from the callback; true
// when a whole frame of a subscribed class stands at `at`.
bool next_delivered() {
    for (;;) {
        if (length - at < 8) return false;
        int32_t count = word_at(stream + at + 4);
        if (count < 0 || count > FIFO_MAX_WORDS) return false;
        size_t frame = 8 + 4 * static_cast<size_t>(count);
        if (length - at < frame) return false;
        if (static_cast<unsigned>(word_at(stream + at)) & mask) return true;
        at += frame;
    }
}

void callback(EvMgrEvent *event) {
    FUZZ_PROMISE(next_delivered());
    const int32_t count = word_at(stream + at + 4);
    FUZZ_PROMISE(event->type == word_at(stream + at) && event->count == count);
    const size_t payload = 4 * static_cast<size_t>(count);
    FUZZ_PROMISE(memcmp(event->words, stream + at + 8, payload) == 0);
    FUZZ_PROMISE(reinterpret_cast<const char *>(event->words)[payload] == '\0');
    at += 8 + payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Two bytes of mask, then the stream; a socket buffer holds what
    // libFuzzer's inputs hold.
    if (size < 2 || size > 64 * 1024) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    int room = 256 * 1024;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    mask = (data[0] | data[1] << 8) & EVMGR_CLASS_MASK;
    stream = data + 2;
    length = size - 2;
    at = 0;
    if (length > 0 && write(sv[1], stream, length) != static_cast<ssize_t>(length)) {
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    shutdown(sv[1], SHUT_WR);

    gEvmSocket_fd = sv[0];
    gEvmFlag = mask;
    msgHandler(reinterpret_cast<void *>(callback));
    // Nothing of a subscribed class was kept back.
    FUZZ_PROMISE(!next_delivered());
    FUZZ_PROMISE(gEvmSocket_fd == -1 && gEvmFlag == 0);
    close(sv[1]);
    return 0;
}
