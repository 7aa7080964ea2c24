// LD_PRELOAD interposer for the device nodes and kernel entries the host
// lacks. Opening one of the table's paths gives a real descriptor (of
// /dev/null) that this file remembers; requests, reads, writes and the close
// on it go to the node's handlers and are journaled. Everything else passes
// straight to the C library.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testbed/common/journal_text.h"
#include "testbed/devices/node.h"

// Lets a test see whether its process carries the interposer.
extern "C" __attribute__((visibility("default"))) const int testbed_devices_loaded = 1;

namespace devices {
namespace {

using open_fn = int (*)(const char *, int, ...);
using openat_fn = int (*)(int, const char *, int, ...);
using ioctl_fn = int (*)(int, unsigned long, ...);
using read_fn = ssize_t (*)(int, void *, size_t);
using write_fn = ssize_t (*)(int, const void *, size_t);
using close_fn = int (*)(int);

// Looks past this library to the next definition of name, normally the C library's. A plain call
// to open or read in this file would land in the wrappers below instead.
template <typename F>
F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
// Each of these resolves its function on first use, in a function-local static, so a wrapper works
// even when another library's start-up code calls it early. The code below reaches its own files
// through them, which keeps its own traffic out of the wrappers.
open_fn real_open() { static open_fn f = next<open_fn>("open"); return f; }
openat_fn real_openat() { static openat_fn f = next<openat_fn>("openat"); return f; }
ioctl_fn real_ioctl() { static ioctl_fn f = next<ioctl_fn>("ioctl"); return f; }
read_fn real_read() { static read_fn f = next<read_fn>("read"); return f; }
write_fn real_write() { static write_fn f = next<write_fn>("write"); return f; }
close_fn real_close() { static close_fn f = next<close_fn>("close"); return f; }

// Which node each descriptor is (index + 1; 0: not ours).
constexpr int kMaxFd = 65536;
// Static storage starts at zero, so a descriptor is an ordinary one until open_node marks it.
// Atomic because threads may open, use and close descriptors at once. One byte holds index + 1,
// which limits the table to 255 nodes.
std::atomic<unsigned char> g_node_of[kMaxFd];

const Node *node_of(int fd) {
    // A number outside the array counts as an ordinary descriptor, so the real call gets it and
    // reports any error itself.
    if (fd < 0 || fd >= kMaxFd) return nullptr;
    unsigned idx = g_node_of[fd].load(std::memory_order_relaxed);
    return idx ? kNodes[idx - 1] : nullptr;
}

const Node *node_at(const char *path) {
    // Paths match by exact text: a relative path or another spelling of the same file goes to the
    // C library, and so does a null path.
    if (!path || path[0] != '/') return nullptr;
    for (size_t i = 0; i < kNodeCount; ++i)
        if (strcmp(path, kNodes[i]->path) == 0) return kNodes[i];
    return nullptr;
}

// Compares addresses, not names, so node must be the table's own entry and not a copy. 0 means it
// is not in the table.
unsigned index_of(const Node &node) {
    for (size_t i = 0; i < kNodeCount; ++i)
        if (kNodes[i] == &node) return static_cast<unsigned>(i + 1);
    return 0;
}

std::string dir() {
    const char *d = getenv("TESTBED_DEVICES");
    return d && *d ? d : "/var/log/testbed/devices";
}

std::string read_whole(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = real_read()(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

std::string read_values() {
    // Read afresh for every lookup, so a value changed while the process runs counts from the next
    // call. The shared lock pairs with the exclusive one in set_value, which empties the file
    // before refilling it; the close releases it. A file that cannot be opened reads as no values.
    int fd = real_open()((dir() + "/values").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    flock(fd, LOCK_SH);
    std::string text = read_whole(fd);
    real_close()(fd);
    return text;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Empty lines are dropped; a last line without a newline still counts.
        if (end > pos) lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

bool has_key(const std::string &line, const std::string &key) {
    // The key must end at a space or the end of the line; otherwise a search for "TPS.fail.ioctl"
    // would also take the line of "TPS.fail.ioctl.0x12".
    return line.compare(0, key.size(), key) == 0 &&
           (line.size() == key.size() || line[key.size()] == ' ');
}

// The words of "key" in a values text.
std::optional<Words> find(const std::string &text, const std::string &key) {
    // The first line with the key wins. A key with no words gives an empty list, which callers can
    // tell from a key that is absent.
    for (const std::string &line : lines_of(text)) {
        if (!has_key(line, key)) continue;
        Words words;
        const char *p = line.c_str() + key.size();
        char *after;
        for (;;) {
            // Base 0 takes decimal and 0x hex, so "dsp.record 0x10 20" gives {16, 20}. When
            // nothing more parses, after stays at p and the loop ends, be it at the end of the
            // line or at text that is no number.
            unsigned long w = strtoul(p, &after, 0);
            if (after == p) break;
            words.push_back(static_cast<uint32_t>(w));
            p = after;
        }
        return words;
    }
    return std::nullopt;
}

std::string hex(unsigned long v) {
    char buf[24];
    snprintf(buf, sizeof buf, "0x%lx", v);
    return buf;
}

void journal(const Node &node, const char *op, long result, int error, unsigned long request,
             const Call &call) {
    // The file calls below may change errno, and open_node returns to its caller right after this
    // with the errno of its own failure.
    int saved = errno;
    std::string line = std::to_string(getpid()) + "\t" + node.name + "\t" + op + "\t" +
                       std::to_string(result) + "\t" + std::to_string(error) + "\t" + hex(request) +
                       "\t";
    for (size_t i = 0; i < call.words.size(); ++i) line += (i ? " " : "") + hex(call.words[i]);
    line += "\t" + testbed::text::escape(call.data) + "\n";
    // The whole line goes out in one appending write, so several processes can share the log. If
    // the log cannot be opened the line is dropped and the emulated call goes on as usual.
    int fd = real_open()((dir() + "/log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        (void)!real_write()(fd, line.data(), line.size());
        real_close()(fd);
    }
    errno = saved;
}

// The errno a test asked this operation to fail with, or 0.
int injected(const Node &node, const std::string &op) {
    // With op "open" on omap_rng the key is "omap_rng.fail.open"; a word of 2 makes the open fail
    // with ENOENT. A word of 0 is the same as no key.
    auto w = value(node, ("fail." + op).c_str());
    return w && !w->empty() ? static_cast<int>((*w)[0]) : 0;
}

int open_node(const Node &node, int flags) {
    Call call{{static_cast<uint32_t>(flags)}, {}};
    if (int error = injected(node, "open")) {
        journal(node, "open", -1, error, 0, call);
        errno = error;
        return -1;
    }
    // A real descriptor keeps the number reserved in the kernel, so no other open can receive it
    // while the node is in use. Of the caller's flags only O_CLOEXEC carries over; all of them are
    // in the journaled word.
    int fd = real_open()("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    // A descriptor the array has no place for could not be recognised later, so the open fails as
    // if the process had run out of them.
    if (fd >= kMaxFd) {
        real_close()(fd);
        errno = EMFILE;
        fd = -1;
    }
    if (fd >= 0) g_node_of[fd].store(static_cast<unsigned char>(index_of(node)));
    journal(node, "open", fd, fd < 0 ? errno : 0, 0, call);
    return fd;
}

}  // namespace

std::optional<Words> value(const Node &node, const char *key) {
    return find(read_values(), std::string(node.name) + "." + key);
}

void set_value(const Node &node, const char *key, const Words &words) {
    int saved = errno;
    std::string path = dir() + "/values";
    // Opened without O_TRUNC, since that would empty the file before the lock is held. The lock
    // covers reading, changing and rewriting, so concurrent changes to other keys are kept.
    int fd = real_open()(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    flock(fd, LOCK_EX);
    std::string full = std::string(node.name) + "." + key, out;
    // Keeps every other key's line and drops all lines of this one; the new line goes last. Empty
    // words leave the bare key, which value() then answers with an empty list.
    for (const std::string &line : lines_of(read_whole(fd)))
        if (!has_key(line, full)) out += line + "\n";
    out += full;
    for (uint32_t w : words) out += " " + std::to_string(w);
    out += "\n";
    // Reading moved the offset to the old end, so the text is written at offset 0 explicitly.
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, out.data(), out.size(), 0);
    real_close()(fd);
    errno = saved;
}

// A null argument gives n zero words. Copying bytes puts no alignment demand on the caller's
// record.
Words words_at(const void *arg, size_t n) {
    Words w(n);
    if (arg) memcpy(w.data(), arg, n * 4);
    return w;
}

// Writes exactly as many words as it is given, so the caller's record must have room for them; a
// null argument is left alone.
void put_words(void *arg, const Words &words) {
    if (arg) memcpy(arg, words.data(), words.size() * 4);
}

}  // namespace devices

using devices::node_at;
using devices::node_of;

namespace {

// The mode argument an open carries only when it may create a file.
mode_t take_mode(int flags, va_list ap) {
    // O_TMPFILE shares a bit with O_DIRECTORY, so all its bits are compared; a plain directory
    // open passes no mode, and reading one that is not there is undefined.
    bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? va_arg(ap, mode_t) : 0;
}

int open_at(int dirfd, const char *path, int flags, mode_t mode) {
    // The table comes before dirfd because its paths are absolute, and an absolute path makes
    // dirfd irrelevant.
    if (const auto *node = node_at(path)) return devices::open_node(*node, flags);
    if (dirfd == AT_FDCWD) return devices::real_open()(path, flags, mode);
    return devices::real_openat()(dirfd, path, flags, mode);
}

// One call on an emulated node: a failure the test asked for, else the
// handler's answer; journaled either way.
template <typename Handler>
long on_node(const devices::Node &node, const char *op, int injected, unsigned long request,
             devices::Call &call, Handler handler) {
    int error = injected;
    long result = -1;
    if (!error) {
        // Set beforehand so that a node without an ioctl handler, which just yields -1, reports
        // ENOTTY. A handler that fails for another reason overwrites it.
        errno = ENOTTY;
        result = handler();
        if (result < 0) error = errno;
    }
    devices::journal(node, op, result, error, request, call);
    // Set last, after the journal. An injected failure skips the handler, so it changes no device
    // state, yet the caller sees -1 and this errno as from a real one.
    errno = error;
    return result;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = take_mode(flags, ap);
    va_end(ap);
    return open_at(AT_FDCWD, path, flags, mode);
}

// The 64-bit names differ only in adding O_LARGEFILE; a program may call either, so both need a
// wrapper.
__attribute__((visibility("default"))) int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = take_mode(flags, ap);
    va_end(ap);
    return open_at(AT_FDCWD, path, flags | O_LARGEFILE, mode);
}

__attribute__((visibility("default"))) int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = take_mode(flags, ap);
    va_end(ap);
    return open_at(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = take_mode(flags, ap);
    va_end(ap);
    return open_at(dirfd, path, flags | O_LARGEFILE, mode);
}

// The fortified forms a _FORTIFY_SOURCE build calls.
__attribute__((visibility("default"))) int __open_2(const char *path, int flags) {
    // These forms carry no mode argument, so 0 is passed on.
    return open_at(AT_FDCWD, path, flags, 0);
}
__attribute__((visibility("default"))) int __open64_2(const char *path, int flags) {
    return open_at(AT_FDCWD, path, flags | O_LARGEFILE, 0);
}
__attribute__((visibility("default"))) int __openat_2(int dirfd, const char *path, int flags) {
    return open_at(dirfd, path, flags, 0);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    // Taken as a pointer whatever the request means by it. An integer argument comes through the
    // same way, and the handler casts it back, as DSP request 11 does with its timer id.
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const auto *node = node_of(fd);
    if (!node) return devices::real_ioctl()(fd, request, arg);
    devices::Call call;
    // The failure for this one request is looked up first, under its lower-case hex number, as in
    // "fail.ioctl.0x12" for request 18; the general one applies only when that gives none.
    int error = devices::injected(*node, "ioctl." + devices::hex(request));
    if (!error) error = devices::injected(*node, "ioctl");
    return static_cast<int>(on_node(*node, "ioctl", error, request, call, [&]() -> long {
        return node->ioctl ? node->ioctl(*node, request, arg, call) : -1;
    }));
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void *buf, size_t n) {
    const auto *node = node_of(fd);
    if (!node) return devices::real_write()(fd, buf, n);
    // The bytes are copied before the handler runs, so a write that is made to fail still shows in
    // the journal what was sent.
    devices::Call call{{}, std::string(static_cast<const char *>(buf), n)};
    return on_node(*node, "write", devices::injected(*node, "write"), 0, call, [&]() -> long {
        return node->write ? node->write(*node, buf, n, call) : static_cast<long>(n);
    });
}

__attribute__((visibility("default"))) ssize_t read(int fd, void *buf, size_t n) {
    const auto *node = node_of(fd);
    if (!node) return devices::real_read()(fd, buf, n);
    devices::Call call;
    return on_node(*node, "read", devices::injected(*node, "read"), 0, call, [&]() -> long {
        // Without a handler the caller sees end of file. A handler that does supply bytes puts
        // them in call.data itself if they are to be journaled.
        return node->read ? node->read(*node, buf, n, call) : 0;
    });
}

__attribute__((visibility("default"))) int close(int fd) {
    const auto *node = node_of(fd);
    if (!node) return devices::real_close()(fd);
    // Cleared before the real close: once the number is free, another thread's open may get it,
    // and clearing afterwards would wipe that new mark.
    devices::g_node_of[fd].store(0);
    // The descriptor is closed even when a failure was asked for; only the reported result
    // changes.
    devices::real_close()(fd);
    devices::Call call;
    return static_cast<int>(
        on_node(*node, "close", devices::injected(*node, "close"), 0, call, [] { return 0L; }));
}

}  // extern "C"
