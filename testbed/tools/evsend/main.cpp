// Publishes one event from a script, as a handset process would: one frame
// written to the event manager's FIFO in a single write, 32-bit class, the
// word count n + 1, the n words and last the publisher's flag word.
//
//   evsend [-f FIFO] [-F FLAG] CLASS [WORD...]
//
// FLAG is 0 (the default) or 1. Numbers may be decimal or 0x-prefixed hex.
// Exits 0 when the frame was written, 1 when it could not be (no event
// manager reads the FIFO), 2 on bad usage.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put_le32(std::string &out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out += static_cast<char>(u >> (8 * i));
}

bool number(const char *text, int32_t &out) {
    char *end;
    errno = 0;
    long long v = strtoll(text, &end, 0);
    if (errno || *end || end == text || v < INT32_MIN || v > UINT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

int usage() {
    fprintf(stderr, "usage: evsend [-f FIFO] [-F FLAG] CLASS [WORD...]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const char *fifo = "/var/tmp/evmgrque";
    int32_t flag = 0;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (strcmp(argv[i], "-f") == 0)
            fifo = argv[i + 1];
        else if (strcmp(argv[i], "-F") != 0 || !number(argv[i + 1], flag) || flag < 0 || flag > 1)
            return usage();
    }
    if (i >= argc) return usage();
    std::string frame;
    int32_t cls;
    if (!number(argv[i++], cls)) return usage();
    put_le32(frame, cls);
    put_le32(frame, argc - i + 1);  // the words and the flag
    for (; i < argc; ++i) {
        int32_t word;
        if (!number(argv[i], word)) return usage();
        put_le32(frame, word);
    }
    put_le32(frame, flag);
    int fd = open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "evsend: %s: %s\n", fifo, strerror(errno));
        return 1;
    }
    ssize_t n = write(fd, frame.data(), frame.size());
    int err = errno;
    close(fd);
    if (n != static_cast<ssize_t>(frame.size())) {
        fprintf(stderr, "evsend: %s: %s\n", fifo, n < 0 ? strerror(err) : "short write");
        return 1;
    }
    return 0;
}
