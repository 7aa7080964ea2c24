// A handset world of the fuzz process's own. Many parsers read what they
// parse from the handset's fixed places: a System V block by its small key,
// a file in /etc or /var/tmp, a socket under /tmp. A target that drives them
// where they stand first moves into private IPC, mount and network
// namespaces (in a user namespace of its own when not run as root), with
// empty file systems over the folders it names, so nothing it creates or
// removes is seen outside the process, and nothing of the machine's (its
// System V keys 1 to 10, its syslog) is touched.
#pragma once

#include <initializer_list>
#include <string>

namespace fuzz {

// Enters the world, with an empty tmpfs over each of folders (each must
// exist on the machine: /etc, /tmp, /var) and the loopback interface up.
// The rest of the machine's files are read-only there, but for the working
// directory, where libFuzzer keeps its corpus and findings: give it paths
// inside it. The working directory stays reachable even when it lies under
// a folder that is covered. Syslog reaches nobody: the
// lines are still formatted, which is what a target needs of them. Exits
// with a message when the namespaces cannot be had.
void enter_world(std::initializer_list<const char *> folders);

// Writes size bytes to path (created 0600, or replaced), making its folders.
// false when that fails.
bool put_file(const std::string &path, const void *data, size_t size, unsigned mode = 0600);

// Makes a folder and its parents (mode 0755); false when that fails.
bool make_folders(const std::string &path);

// The whole content of path; "(none)" when it cannot be read.
std::string read_file(const std::string &path);

}  // namespace fuzz
