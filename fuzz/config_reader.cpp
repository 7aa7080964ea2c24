// Fuzz target: the daemons' configuration-file reader over any file, a
// regular file or a pipe, read by bytes and by lines in any mix, with files
// closed part-way and the next one opened (the reader's one buffer must never
// hand out a byte of the last file), and lines tokenized into vectors of any
// size. Bytes come out in file order, then 255 at the end; a line is at most
// 120 characters without its newline, never starting with '#'; a field
// vector keeps its null within its size and no field holds a separator.
#include "linkd/util/config_reader.h"

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/check.h"

namespace {

// A file of content, as a memory file or the reading end of a pipe.
int open_content(const std::string &content, bool pipe_source) {
    if (pipe_source) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return -1;
        fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
        bool ok =
            write(p[1], content.data(), content.size()) == static_cast<ssize_t>(content.size());
        close(p[1]);
        if (!ok) {
            close(p[0]);
            return -1;
        }
        return p[0];
    }
    int fd = memfd_create("config", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A line is judged by its bytes; one that holds a NUL reads shorter.
void check_line(const char *line) {
    size_t n = strnlen(line, CONFIG_LINE_MAX + 1);
    FUZZ_PROMISE(n <= CONFIG_LINE_MAX && line[0] != '#');
    FUZZ_PROMISE(memchr(line, '\n', n) == nullptr);
}

void check_fields(char **vec, int count, int size) {
    FUZZ_PROMISE(count >= 0 && count < size && vec[count] == nullptr);
    for (int i = 0; i < count; ++i) {
        FUZZ_PROMISE(vec[i] != nullptr && vec[i][0] != '\0');
        FUZZ_PROMISE(strpbrk(vec[i], " \t\n\r#") == nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    resetConfigReader();
    for (int files = in.ConsumeIntegralInRange(1, 3); files > 0; --files) {
        const std::string content = in.ConsumeRandomLengthString(8192);
        const bool pipe_source = in.ConsumeBool();
        int fd = open_content(content, pipe_source);
        if (fd < 0) return 0;
        // Bytes read one at a time come out in file order, while no line has
        // been read from this file yet.
        size_t next = 0;
        bool bytes_only = true;
        for (int ops = in.ConsumeIntegralInRange(0, 64); ops > 0; --ops) {
            switch (in.ConsumeIntegralInRange(0, 2)) {
                case 0: {
                    int c = readConfigByte(fd);
                    FUZZ_PROMISE(c >= 0 && c <= 255);
                    if (!bytes_only) break;
                    if (next < content.size()) {
                        FUZZ_PROMISE(c == static_cast<uint8_t>(content[next]));
                        ++next;
                    } else {
                        FUZZ_PROMISE(c == 255);
                    }
                    break;
                }
                case 1: {
                    bytes_only = false;
                    if (char *line = readConfigLine(fd)) check_line(line);
                    break;
                }
                default: {
                    bytes_only = false;
                    char *line = readConfigLine(fd);
                    if (!line) break;
                    const int vector_size = in.ConsumeIntegralInRange(1, CONFIG_FIELD_VECTOR + 4);
                    std::vector<char *> vec(static_cast<size_t>(vector_size), nullptr);
                    check_fields(vec.data(), tokenizeLine(vec.data(), line, vector_size),
                                 vector_size);
                    break;
                }
            }
        }
        close(fd);
    }
    return 0;
}
