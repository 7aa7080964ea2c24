// Writing a file whole so that a failure or a cut write never costs its old
// content: the new bytes go to a temporary file beside it ("PATH.new"), are
// synced, and take the old file's place in one rename.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace l4619 {

// Where a replacement stopped: the temporary file could not be made, its
// content not written and synced, or it could not take the old file's place.
enum class ReplaceStep { done, open, write, commit };

// Replaces path by size bytes of data, created with mode. 0, or -1 with
// errno set and the old file as it was; *failed (when given) tells the step.
// Writers of one path must not run at once (they share the temporary file):
// callers hold the lock that guards what the file mirrors.
int replace_file(const char *path, const void *data, size_t size, mode_t mode,
                 ReplaceStep *failed = nullptr) noexcept;

// The same through a temporary file of a name of its own ("PATH.XXXXXX"),
// for a file that writers in several processes may replace without a lock
// between them: each renames a whole file of its own, and the last one wins.
int replace_file_unique(const char *path, const void *data, size_t size, mode_t mode) noexcept;

}  // namespace l4619
