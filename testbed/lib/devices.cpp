/*
 * Exchanges plain text files with the emulated device nodes: a values file that tests edit to
 * choose answers, and a log from which the calls made on the nodes are parsed. A failure is an
 * ordinary value whose key starts with fail, so setting and clearing one goes through set and
 * unset. No state is held in memory, so processes that use the same directory share it.
 */
#include "testbed/lib/devices.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "testbed/common/journal_text.h"
#include "testbed/lib/testbed.h"

namespace testbed {
namespace {

std::string dir() {
    const char *d = getenv("TESTBED_DEVICES");
    // An empty variable counts as unset. It is looked up on each call, so a change takes effect at
    // the next one.
    return d && *d ? d : "/var/log/testbed/devices";
}

std::string values_path() { return dir() + "/values"; }
std::string log_path() { return dir() + "/log"; }

// Changes the values file under the lock the interposer takes too.
template <typename Edit>
void edit_values(Edit edit) {
    mkdir(dir().c_str(), 0777);
    int fd = open(values_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    // Taken before the read and held until the write is done, so that two editors cannot each
    // start from the same old text and lose one change.
    flock(fd, LOCK_EX);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    edit(lines);
    std::string out;
    for (const auto &l : lines) out += l + "\n";
    // The file is emptied first because the new text may be shorter. The reads left the file
    // position at the old end, so a plain write would leave a gap of zero bytes; pwrite starts at
    // 0.
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, out.data(), out.size(), 0);
    close(fd);
}

// The key must be followed by a space or the end of the line, so n.time does not match the line
// "n.timeout 5".
bool is_key(const std::string &line, const std::string &key) {
    return line.compare(0, key.size(), key) == 0 &&
           (line.size() == key.size() || line[key.size()] == ' ');
}

std::string full_key(std::string_view node, std::string_view key) {
    return std::string(node) + "." + std::string(key);
}

}  // namespace

// Searches the objects loaded in this process for a symbol with this name.
bool Devices::loaded() { return dlsym(RTLD_DEFAULT, "testbed_devices_loaded") != nullptr; }

std::string Devices::library() { return program("libtestbed-devices.so"); }

// The log restarts from nothing, so marks taken before a reset no longer fit it.
void Devices::reset() {
    mkdir(dir().c_str(), 0777);
    write_file(log_path(), "", 0666);
    edit_values([](std::vector<std::string> &lines) { lines.clear(); });
}

void Devices::set(std::string_view node, std::string_view key, const Words &words) {
    std::string k = full_key(node, key);
    edit_values([&](std::vector<std::string> &lines) {
        // Dropping the old line before adding the new one keeps one line per key. With no words
        // the line is the bare key, which get returns as an empty list and not as nullopt.
        std::erase_if(lines, [&](const std::string &l) { return is_key(l, k); });
        std::string line = k;
        for (uint32_t w : words) line += " " + std::to_string(w);
        lines.push_back(line);
    });
}

void Devices::unset(std::string_view node, std::string_view key) {
    std::string k = full_key(node, key);
    edit_values([&](std::vector<std::string> &lines) {
        std::erase_if(lines, [&](const std::string &l) { return is_key(l, k); });
    });
}

std::optional<Devices::Words> Devices::get(std::string_view node, std::string_view key) {
    std::string k = full_key(node, key);
    std::istringstream in(read_file(values_path()));
    for (std::string line; std::getline(in, line);) {
        if (!is_key(line, k)) continue;
        Words words;
        std::istringstream w(line.substr(k.size()));
        // Base 0 accepts decimal, 0x for hex and a leading 0 for octal.
        for (std::string t; w >> t;) words.push_back(static_cast<uint32_t>(std::stoul(t, nullptr, 0)));
        return words;
    }
    return std::nullopt;
}

// An error of 5 for read on node n is stored as the line "n.fail.read 5".
void Devices::fail(std::string_view node, std::string_view op, int error) {
    set(node, "fail." + std::string(op), {static_cast<uint32_t>(error)});
}

void Devices::clear_failure(std::string_view node, std::string_view op) {
    unset(node, "fail." + std::string(op));
}

std::vector<Devices::Call> Devices::calls(std::string_view node) {
    std::vector<Call> out;
    std::istringstream in(read_file(log_path()));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        size_t pos = 0;
        // Seven fields are split off at tabs, and the rest of the line is the data. On a short
        // line the missing fields come out empty, and std::stoi throws if a number is among them.
        for (int i = 0; i < 7; ++i) {
            size_t tab = line.find('\t', pos);
            f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            pos = tab == std::string::npos ? line.size() : tab + 1;
        }
        f.push_back(line.substr(pos));
        Call c;
        c.pid = std::stoi(f[0]);
        c.node = f[1];
        c.op = f[2];
        c.result = std::stol(f[3]);
        c.error = std::stoi(f[4]);
        c.request = std::stoul(f[5], nullptr, 0);
        std::istringstream w(f[6]);
        for (std::string t; w >> t;) c.words.push_back(static_cast<uint32_t>(std::stoul(t, nullptr, 0)));
        c.data = text::unescape(f[7]);
        if (node.empty() || c.node == node) out.push_back(std::move(c));
    }
    return out;
}

// The mark counts calls on all nodes, so the filter comes after the skip. With calls on a, b, a,
// a, b and mark 3, asking for b gives the fifth call; skipping three in a list of b alone would
// give none.
std::vector<Devices::Call> Devices::since(size_t mark, std::string_view node) {
    auto all = calls();
    std::vector<Call> out;
    for (size_t i = mark; i < all.size(); ++i)
        if (node.empty() || all[i].node == node) out.push_back(all[i]);
    return out;
}

}  // namespace testbed
