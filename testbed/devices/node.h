// The emulated device nodes: what one entry of the table is, and what its
// handlers may use. One file per node family (klox.cpp, ...) defines its
// entries; nodes.cpp lists them all.
//
// Every call on an emulated node is journaled as one line of the log, and
// every answer comes from the values file, both in the devices directory
// ($TESTBED_DEVICES, else /var/log/testbed/devices):
//
//   log     PID \t NODE \t OP \t RESULT \t ERRNO \t REQUEST \t WORDS \t DATA
//           OP open|ioctl|read|write|close; REQUEST hex (0 unless ioctl);
//           WORDS space-separated hex 32-bit words; DATA the bytes written or
//           read, printable ASCII as is, others as \xHH
//   values  one line per key: KEY WORD... (decimal or 0x hex)
//
// A node is made to fail on demand with the key "NODE.fail.OP" (or, for one
// request, "NODE.fail.ioctl.0xREQ") whose word is the errno to fail with.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devices {

using Words = std::vector<uint32_t>;

// What one call did, as its handler tells it; written as one log line.
struct Call {
    Words words;      // the argument words passed in or answered
    std::string data; // bytes written or read
};

struct Node {
    const char *path;  // the path product code opens: "/proc/klox_tod"
    const char *name;  // its name in the log and in value keys: "klox_tod"
    // Each handler returns the call's result, or -1 with errno set. A null
    // handler: ioctl fails with ENOTTY, write takes everything, read gives 0.
    int (*ioctl)(const Node &node, unsigned long request, void *arg, Call &call);
    ssize_t (*write)(const Node &node, const void *buf, size_t n, Call &call);
    ssize_t (*read)(const Node &node, void *buf, size_t n, Call &call);
};

// The table, in nodes.cpp.
extern const Node *const kNodes[];
extern const size_t kNodeCount;

// The values a test set: "NODE.KEY" words, if the key is there.
std::optional<Words> value(const Node &node, const char *key);
// Sets (or replaces) a value, as a device that remembers what it was told.
void set_value(const Node &node, const char *key, const Words &words);

// Reads and writes n 32-bit words at an ioctl argument.
Words words_at(const void *arg, size_t n);
void put_words(void *arg, const Words &words);

}  // namespace devices
