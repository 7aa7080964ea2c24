// Memory figures from the kernel: the whole system's from /proc/meminfo and
// one process's from its statm entry.
#include <syslog.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lib4619/system/device_info.h"
#include "lib4619/system/figures.h"

namespace {

using l4619::system::read_figures;

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr size_t kLabelMax = 11;

// Skips the rest of the current line, however long it is.
void skip_line(FILE *f) {
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {
    }
}

// "Mem:" and the six byte figures of a 2.4 kernel's second meminfo line; a
// later kernel's "MemFree: N kB" is no such line.
bool read_mem_line(FILE *f, unsigned (&v)[6]) {
    char line[300];
    if (!fgets(line, sizeof line, f)) return false;
    const char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    size_t label = strcspn(p, " \t\n");
    if (label == 0 || label > kLabelMax) return false;
    return read_figures(p + label, v, 6) == 6;
}

}  // namespace

int getSystemMemory(unsigned *total, unsigned *used, unsigned *freeMem) noexcept {
    File meminfo(fopen("/proc/meminfo", "re"));
    if (!meminfo) {
        syslog(LOG_ERR, "Unable to read meminfo");
        return -1;
    }
    skip_line(meminfo.get());
    unsigned v[6];
    if (!read_mem_line(meminfo.get(), v)) {
        syslog(LOG_ERR, "getSystemMemory(): /proc/meminfo has no Mem: line with six figures");
        return -1;
    }
    syslog(LOG_DEBUG, "System Memory: total=%u, used=%u, free=%u, share=%u, buffers=%u, cached=%u",
           v[0], v[1], v[2], v[3], v[4], v[5]);
    if (total) *total = v[0];
    if (used) *used = v[1];
    if (freeMem) *freeMem = v[2];
    return 0;
}

int getMemUsageByPid(const char *name, unsigned pid, unsigned *size, unsigned *resident) noexcept {
    if (size) *size = 0;
    if (resident) *resident = 0;
    char path[30];
    snprintf(path, sizeof path, "/proc/%u/statm", pid);
    File statm(fopen(path, "re"));
    if (!statm) {
        fputs("Unable to read mem usage", stdout);
        fflush(stdout);
        return -1;
    }
    char line[300];
    unsigned v[6];
    if (!fgets(line, sizeof line, statm.get()) || read_figures(line, v, 6) != 6) {
        syslog(LOG_ERR, "getMemUsageByPid(): %s holds no six figures", path);
        return -1;
    }
    syslog(LOG_CRIT, "Mem Usage of pid=%s size=%u, resident=%u shar=%u text=%u lib=%u data=%u\n",
           name ? name : "unknown", v[0], v[1], v[2], v[3], v[4], v[5]);
    if (size) *size = v[0];
    if (resident) *resident = v[1];
    return 0;
}
