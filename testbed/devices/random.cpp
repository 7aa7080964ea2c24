// The handset's hardware random source ("/dev/omap_rng"). Each read gives at
// most what it asks for: by default fresh bytes from the host's kernel, as a
// working device would; the bytes a test set, the same on every read, to
// stand for a stuck device (an empty set: a device that yields nothing).
// The bytes handed out are journaled with the read.
//
// Values:
//   omap_rng.bytes B...   the bytes each read gives (one word a byte)
//   omap_rng.hold 1       a read waits while this is set (at most a minute),
//                         so that a test can look at a process while it is
//                         inside a read
// A missing device: fail "open" with ENOENT.
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "testbed/devices/node.h"

namespace devices {
namespace {

bool held(const Node &node) {
    auto hold = value(node, "hold");
    return hold && !hold->empty() && (*hold)[0] != 0;
}

ssize_t rng_read(const Node &node, void *buf, size_t n, Call &call) {
    for (int waited = 0; held(node) && waited < 6000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto *out = static_cast<unsigned char *>(buf);
    size_t given = 0;
    if (auto set = value(node, "bytes")) {
        for (; given < n && given < set->size(); ++given)
            out[given] = static_cast<unsigned char>((*set)[given]);
    } else {
        ssize_t r = getrandom(out, n, 0);
        if (r < 0) return -1;
        given = static_cast<size_t>(r);
    }
    call.data.assign(reinterpret_cast<const char *>(out), given);
    return static_cast<ssize_t>(given);
}

}  // namespace

extern const Node kOmapRng{"/dev/omap_rng", "omap_rng", nullptr, nullptr, rng_read};

}  // namespace devices
