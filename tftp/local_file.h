// The local file a transfer writes: where it goes, its 8 MiB limit, its
// removal when the transfer fails, and the owner of a new file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib4619/common/unique_fd.h"

namespace tftp {

// The largest file a transfer may write. Enforced here as well as by the
// file-size limit, which does not hold for devices and pipes.
inline constexpr size_t kMaxFileSize = 8 * 1024 * 1024;

// dstFile itself, or, when it names an existing directory, the last path
// component of srcFile inside it (one trailing "/" of dstFile dropped).
std::string local_path(const char *dstFile, const char *srcFile);

class LocalFile {
  public:
    // Opens path read-write, created with mode 0644 and truncated. Returns 0
    // or the errno value.
    int open(const std::string &path);
    const std::string &path() const { return path_; }
    bool existed() const { return existed_; }

    // Writes one DATA packet's bytes. Returns false after the failure lines
    // (a failed or short write, or one that would pass kMaxFileSize).
    bool write_block(const uint8_t *data, size_t length, unsigned block, const char *prog);

    // Closes and removes the file. A failed removal is printed on standard
    // error, and also logged when log_failure is set. Only a regular file is
    // removed: a device or pipe named as the destination stays.
    void remove(const char *prog, bool log_failure);

    // Gives the file the owner and group; 0, or -1 with errno set.
    int set_owner(uid_t owner, gid_t group);

    void close() { fd_.reset(); }

  private:
    std::string path_;
    l4619::UniqueFd fd_;
    bool existed_ = false;
    bool regular_ = false;
    size_t written_ = 0;
};

}  // namespace tftp
