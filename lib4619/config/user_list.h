// The recent-user list as entries in memory: read from its file, changed,
// and laid out again as the file holds it. No allocation: at most 16
// entries of at most 63 characters.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "lib4619/config/userlist.h"

class RecentUsers {
  public:
    static constexpr size_t kMaxEntries = USER_LIST_MAX_ENTRIES;
    static constexpr size_t kMaxEntry = USER_LIST_ENTRY_MAX;
    // The file's size at the most: every entry and its newline.
    static constexpr size_t kFileSize = kMaxEntries * (kMaxEntry + 1);

    // Reads the first 16 entries of file, in file order. A line that cannot
    // be an entry (empty, longer than 63 characters, or holding a NUL) or
    // repeats an earlier one is skipped and logged; a last line without its
    // newline is an entry all the same.
    void read(FILE *file, const char *path) noexcept;

    size_t size() const { return count_; }
    std::string_view entry(size_t i) const { return {entries_[i], lengths_[i]}; }

    // Makes entry (1..63 characters) the first: any copy of it further down
    // goes, and with a full list the oldest falls out. false, and nothing
    // changed, when it is first already.
    bool put_first(std::string_view entry) noexcept;

    // The file's content: each entry and a newline. Returns its length
    // (at most kFileSize).
    size_t render(char (&out)[kFileSize]) const noexcept;

  private:
    bool contains(std::string_view entry) const noexcept;
    void add(std::string_view entry) noexcept;

    char entries_[kMaxEntries][kMaxEntry];
    size_t lengths_[kMaxEntries] = {};
    size_t count_ = 0;
};
