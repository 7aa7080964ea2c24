// A small tmpfs over a folder for one test, and a filler that takes every
// block still free when the test wants the file system full.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/faults/folder.h"

namespace faults {

// A small tmpfs over a folder for one test, unmounted when it goes.
class SmallFs {
  public:
    SmallFs(const char *folder, const char *size) : folder_(folder) {
        mkdir(folder, 0755);
        mounted_ = mount("small", folder, "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
        EXPECT_TRUE(mounted_) << folder << ": " << strerror(errno);
    }
    ~SmallFs() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    void fill() {
        int fd = open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    void free_up() { unlink(filler().c_str()); }
    // What the folder holds besides the filler.
    std::string listing() const { return faults::listing(folder_, "filler"); }

  private:
    std::string filler() const { return folder_ + "/filler"; }
    std::string folder_;
    bool mounted_ = false;
};

}  // namespace faults
