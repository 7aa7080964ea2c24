// What a stand-in started by a daemon tells about how it was started: the
// signals it came in with blocked or ignored, and the descriptors it
// inherited beyond 0, 1 and 2. Header-only, for the stand-ins.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testbed::process {

// A field of /proc/self/status ("SigBlk", "SigIgn") as its hex text.
inline std::string status_field(const char *name) {
    FILE *f = fopen("/proc/self/status", "re");
    if (!f) return "?";
    char line[256];
    std::string out = "?";
    size_t n = strlen(name);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, name, n) != 0 || line[n] != ':') continue;
        const char *p = line + n + 1;
        while (*p == ' ' || *p == '\t') ++p;
        out.assign(p, strcspn(p, "\n"));
        break;
    }
    fclose(f);
    return out;
}

// The descriptors open beyond 0, 1 and 2, comma-separated ("-" when none),
// not counting the one that reads the list.
inline std::string inherited_fds() {
    DIR *d = opendir("/proc/self/fd");
    if (!d) return "?";
    int own = dirfd(d);
    std::string out;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = atoi(e->d_name);
        if (fd <= 2 || fd == own) continue;
        if (!out.empty()) out += ',';
        out += e->d_name;
    }
    closedir(d);
    return out.empty() ? "-" : out;
}

// "sigblk=HEX sigign=HEX fds=LIST": what the parent handed over.
inline std::string start_state() {
    return "sigblk=" + status_field("SigBlk") + " sigign=" + status_field("SigIgn") +
           " fds=" + inherited_fds();
}

// Appends one line to a journal in one write, so lines of parallel writers
// never interleave.
inline void append_line(const char *path, std::string line) {
    line += '\n';
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t rc = write(fd, line.data(), line.size());
    (void)rc;
    close(fd);
}

}  // namespace testbed::process
