/*
 * Keeps the recent-user list in two parallel arrays, the entries' bytes and their lengths, so
 * entries carry no NUL and are compared by stored length. read appends entries from the file,
 * put_first reorders them, and render lays them out in the form read accepts.
 */
#include "lib4619/config/user_list.h"

#include <syslog.h>

#include <cstring>

// Checks nothing itself: read and put_first make sure of a free slot and of at most 63 characters
// first.
void RecentUsers::add(std::string_view entry) noexcept {
    memcpy(entries_[count_], entry.data(), entry.size());
    lengths_[count_] = entry.size();
    ++count_;
}

bool RecentUsers::contains(std::string_view entry) const noexcept {
    for (size_t i = 0; i < count_; ++i)
        if (this->entry(i) == entry) return true;
    return false;
}

void RecentUsers::read(FILE *file, const char *path) noexcept {
    char line[kMaxEntry];
    size_t len = 0;
    bool bad = false;  // too long or holding a NUL
    unsigned number = 0;
    auto end_line = [&] {
        ++number;
        if (bad || len == 0)
            syslog(LOG_ERR, "Skipping line %u of %s: not a user list entry\n", number, path);
        else if (contains({line, len}))
            syslog(LOG_ERR, "Skipping line %u of %s: a repeated entry\n", number, path);
        else
            add({line, len});
        len = 0;
        bad = false;
    };
    int c;
    // The count is tested first, so nothing is read after the sixteenth entry.
    while (count_ < kMaxEntries && (c = getc(file)) != EOF) {
        if (c == '\n') {
            end_line();
        } else if (c == '\0' || len == sizeof line) {
            // A 64th character lands here, and the whole line is then dropped at its newline.
            bad = true;
        } else {
            line[len++] = static_cast<char>(c);
        }
    }
    // A file cut short of its last newline still keeps its last entry whole.
    if (count_ < kMaxEntries && (len > 0 || bad)) end_line();
}

bool RecentUsers::put_first(std::string_view entry) noexcept {
    if (entry.empty() || entry.size() > kMaxEntry) return false;
    if (count_ > 0 && this->entry(0) == entry) return false;
    // The entry, then the others in their order without it; the oldest of
    // a full list falls out.
    RecentUsers next;
    // With a, b, c held, putting c first gives c, a, b.
    next.add(entry);
    for (size_t i = 0; i < count_ && next.count_ < kMaxEntries; ++i)
        if (this->entry(i) != entry) next.add(this->entry(i));
    *this = next;
    return true;
}

size_t RecentUsers::render(char (&out)[kFileSize]) const noexcept {
    size_t n = 0;
    for (size_t i = 0; i < count_; ++i) {
        memcpy(out + n, entries_[i], lengths_[i]);
        n += lengths_[i];
        out[n++] = '\n';
    }
    return n;
}
