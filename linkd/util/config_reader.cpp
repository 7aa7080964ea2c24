// The configuration-file reader: one buffer for the whole process.
#include "linkd/util/config_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kEnd = 255;

struct Reader {
    unsigned char in[128];
    int unread = 0;
    int pos = 0;
    int fd = -1;         // whose bytes the buffer holds
    bool ended = false;  // the last line stopped at the end or a byte 0xFF
    char line[CONFIG_LINE_MAX + 1];
};

Reader reader;

void forget() {
    reader.unread = 0;
    reader.pos = 0;
    reader.fd = -1;
    reader.ended = false;
}

}  // namespace

extern "C" {

int readConfigByte(int fd) {
    // Bytes buffered from another descriptor are not this file's.
    if (fd != reader.fd) {
        forget();
        reader.fd = fd;
    }
    if (reader.unread == 0) {
        ssize_t n;
        do {
            n = read(fd, reader.in, sizeof reader.in);
        } while (n < 0 && errno == EINTR);
        reader.unread = n < 0 ? 0 : static_cast<int>(n);
        reader.pos = 0;
    }
    if (reader.unread == 0) return kEnd;
    --reader.unread;
    return reader.in[reader.pos++];
}

char *readConfigLine(int fd) {
    for (;;) {
        // After the end (or a byte 0xFF) the file has no more lines; whatever
        // followed a 0xFF in the buffer is dropped, not handed to the next file.
        if (reader.ended && fd == reader.fd) {
            forget();
            return nullptr;
        }
        int length = 0, c = 0;
        while (length < CONFIG_LINE_MAX) {
            c = readConfigByte(fd);
            if (c == '\n' || c == kEnd) break;
            reader.line[length++] = static_cast<char>(c);
        }
        reader.line[length] = '\0';
        if (c == kEnd) reader.ended = true;
        if (length > 1 && reader.line[0] != '#') return reader.line;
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
