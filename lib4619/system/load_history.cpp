// The running firmware load's name and history, from the load history file.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lib4619/system/bounded_print.h"
#include "lib4619/system/device_info.h"

namespace {

using l4619::system::my_snprintf;

constexpr const char *kHistories[] = {"/etc/loads.hist", "/sysroot/etc/loads.hist"};
constexpr int kLineSize = 128;  // lines of at most 127 characters

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open_history() {
    for (const char *path : kHistories)
        if (File f{fopen(path, "re")}) return f;
    return nullptr;
}

// A line without its leading white space and cut at its first carriage
// return and its first newline.
char *trimmed(char *line) {
    while (isspace(static_cast<unsigned char>(*line))) ++line;
    line[strcspn(line, "\r")] = '\0';
    line[strcspn(line, "\n")] = '\0';
    return line;
}

}  // namespace

int getCurrentLoadInfo(char *buf, int size, int all) noexcept {
    if (!buf || size < 1) return -1;
    File history = open_history();
    if (!history) return my_snprintf(buf, size, "unknown");

    buf[0] = '\0';
    int written = 0;
    bool found = false;
    char raw[kLineSize];
    while (fgets(raw, sizeof raw, history.get())) {
        char *line = trimmed(raw);
        if (!*line) break;
        if (found) {
            written += my_snprintf(buf + written, size - written, "\n%s", line);
            continue;
        }
        char *open = strchr(line, '[');
        char *close = strchr(line, ']');
        if (!open || !close || close < open) continue;
        found = true;
        written = my_snprintf(buf, size, "%.*s", static_cast<int>(close - open - 1), open + 1);
        if (!all) break;
    }
    return written;
}
