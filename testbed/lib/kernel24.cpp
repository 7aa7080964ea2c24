/*
 * Covers a kernel file with prepared text by bind-mounting a copy over it, and builds one such
 * text, a 2.4 style meminfo. The copy is written first because a bind mount needs an existing
 * source.
 */
#include "testbed/lib/kernel24.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "testbed/lib/testbed.h"

namespace testbed {

KernelFile::KernelFile(std::string path, const std::string &content) : path_(std::move(path)) {
    // Process 120 covering "/proc/meminfo" uses "/var/tmp/testbed-kernel.120.meminfo". Two live
    // objects in one process need paths with different last parts, or they share a copy.
    copy_ = "/var/tmp/testbed-kernel." + std::to_string(getpid()) + "." +
            path_.substr(path_.rfind('/') + 1);
    write_file(copy_, content, 0444);
    if (mount(copy_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot put a file over " + path_ + ": " + strerror(errno));
}

KernelFile::~KernelFile() {
    // MNT_DETACH takes the mount out of the tree even while a process still has the file open,
    // where a plain unmount would fail as busy.
    umount2(path_.c_str(), MNT_DETACH);
    unlink(copy_.c_str());
}

std::string meminfo24(unsigned total, unsigned used, unsigned free, unsigned shared,
                      unsigned buffers, unsigned cached) {
    char text[1024];
    snprintf(text, sizeof text,
             "        total:    used:    free:  shared: buffers:  cached:\n"
             "Mem:  %8u %8u %8u %8u %8u %8u\n"
             "Swap:        0        0        0\n"
             "MemTotal:     %8u kB\n"
             "MemFree:      %8u kB\n"
             "MemShared:    %8u kB\n"
             "Buffers:      %8u kB\n"
             "Cached:       %8u kB\n"
             "SwapCached:          0 kB\n"
             "SwapTotal:           0 kB\n"
             "SwapFree:            0 kB\n",
             total, used, free, shared, buffers, cached, total / 1024, free / 1024, shared / 1024,
             buffers / 1024, cached / 1024);
    return text;
}

}  // namespace testbed
