// Appending one line to a stand-in's journal: opened, written whole in one
// write and closed each time, so a test reading the file never sees half a
// line and the stand-in holds nothing open between lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace testbed::text {

inline void append_line(const std::string &path, const std::string &line) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string l = line + "\n";
    ssize_t ignored = write(fd, l.data(), l.size());
    (void)ignored;
    close(fd);
}

}  // namespace testbed::text
