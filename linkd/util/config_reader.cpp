// The configuration-file reader: one buffer for the whole process.
#include "linkd/util/config_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kEnd = 255;
constexpr int kNoMore = -1;  // the end of the file or a failed read

// Which open file the buffered bytes came from. A descriptor number alone
// does not say: a caller that closes one file and opens the next is usually
// given the same number again. The file's identity and the offset it stood at
// after the last read do: a new open of any file (the same one included)
// stands elsewhere or is another file.
struct Source {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t offset = -1;  // -1 for a pipe, which cannot tell
    bool operator==(const Source &) const = default;
};

Source source_of(int fd) {
    Source s;
    struct stat st;
    if (fstat(fd, &st) < 0) return s;
    s.fd = fd;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.offset = lseek(fd, 0, SEEK_CUR);
    return s;
}

struct Reader {
    unsigned char in[128];
    int unread = 0;
    int pos = 0;
    Source from;         // whose bytes the buffer holds
    bool ended = false;  // the last line stopped at a byte 0xFF
    char line[CONFIG_LINE_MAX + 1];
};

Reader reader;

void forget() {
    reader.unread = 0;
    reader.pos = 0;
    reader.from = Source{};
    reader.ended = false;
}

// Drops what the reader holds unless it is fd's, read to where fd stands.
// Only when something is held: an empty reader costs no system call.
void take_up(int fd) {
    if (reader.unread == 0 && !reader.ended) return;
    if (!(source_of(fd) == reader.from)) forget();
}

int next_byte(int fd) {
    if (reader.unread == 0) {
        ssize_t n;
        do {
            n = read(fd, reader.in, sizeof reader.in);
        } while (n < 0 && errno == EINTR);
        reader.unread = n < 0 ? 0 : static_cast<int>(n);
        reader.pos = 0;
        if (reader.unread == 0) return kNoMore;
        reader.from = source_of(fd);
    }
    --reader.unread;
    return reader.in[reader.pos++];
}

}  // namespace

extern "C" {

int readConfigByte(int fd) {
    take_up(fd);
    int c = next_byte(fd);
    return c == kNoMore ? kEnd : c;
}

char *readConfigLine(int fd) {
    take_up(fd);
    for (;;) {
        // After a byte 0xFF the file has no more lines; whatever followed it
        // in the buffer is dropped. The end of the file needs no memory: the
        // next read finds it again.
        if (reader.ended) {
            forget();
            return nullptr;
        }
        int length = 0, c = 0;
        while (length < CONFIG_LINE_MAX) {
            c = next_byte(fd);
            if (c == '\n' || c == kEnd || c == kNoMore) break;
            reader.line[length++] = static_cast<char>(c);
        }
        reader.line[length] = '\0';
        if (c == kEnd) reader.ended = true;
        bool counts = length > 1 && reader.line[0] != '#';
        if (counts) return reader.line;
        if (c == kNoMore) return nullptr;
    }
}

void resetConfigReader(void) {
    forget();
}

int tokenizeLine(char **vec, char *line, int size) {
    // The most fields a line may give, whatever room the caller has.
    constexpr int kMaxFields = 0x20001;
    if (!vec || size < 1) return 0;
    int count = 0;
    if (line) {
        if (char *hash = strchr(line, '#')) *hash = '\0';
        int room = size - 1 < kMaxFields ? size - 1 : kMaxFields;
        char *save = nullptr;
        for (char *field = strtok_r(line, " \t\n\r", &save); field && count < room;
             field = strtok_r(nullptr, " \t\n\r", &save))
            vec[count++] = field;
    }
    vec[count] = nullptr;
    return count;
}

}  // extern "C"
