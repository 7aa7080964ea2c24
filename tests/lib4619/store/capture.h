// Captures what a piece of code writes on one of this process's descriptors
// (the store prints on standard output, the FIFO reader on standard error).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

inline std::string capture_fd(int target, const std::function<void()> &fn) {
    fflush(stdout);
    fflush(stderr);
    char path[] = "/tmp/capture.XXXXXX";
    int file = mkstemp(path);
    unlink(path);
    int saved = dup(target);
    dup2(file, target);
    fn();
    fflush(stdout);
    fflush(stderr);
    dup2(saved, target);
    close(saved);
    std::string out;
    char buf[4096];
    ssize_t n;
    lseek(file, 0, SEEK_SET);
    while ((n = read(file, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(file);
    return out;
}

inline std::string capture_stdout(const std::function<void()> &fn) { return capture_fd(1, fn); }
inline std::string capture_stderr(const std::function<void()> &fn) { return capture_fd(2, fn); }
