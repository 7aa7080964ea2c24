// Replacing a file whole: the new content goes into a temporary file in the
// same folder, is flushed to the flash and renamed over the old one, so a
// failure or a cut write at any point leaves the old content as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "lib4619/common/unique_fd.h"

namespace certstore {

class FileReplacement {
  public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;
    // Removes the temporary file unless it was committed.
    ~FileReplacement();

    // Starts the new content of path. The finished file keeps the mode and
    // owner of the file it replaces; a new file gets 0666 less the umask, as
    // a plain create would. A symbolic link stays and its target is
    // replaced. false (errno set) when the temporary file cannot be made,
    // or the existing file is not writable by this process.
    bool open(const char *path);
    // Appends n bytes; false when not all of them were written.
    bool write(const void *data, size_t n);
    // Flushes the new content to the flash and closes it, leaving only the
    // rename to commit: files that must change together are all flushed
    // before the first goes in place. false (errno set) when either fails.
    bool flush();
    // Flushes the new content (unless flush did) and puts it in place;
    // false (errno set) and the old file untouched when either fails.
    bool commit();

  private:
    std::string target_;
    std::string temp_;
    l4619::UniqueFd fd_;
    bool flushed_ = false;
};

// When path names an existing file this process may not write, makes it
// 0644 first, so that its owner may replace it: true when nothing was
// needed or the change worked.
bool make_writable(const char *path);

}  // namespace certstore
