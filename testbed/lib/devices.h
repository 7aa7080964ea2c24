// Test side of the device interposer (testbed/devices): the answers its
// emulated nodes give, the failures they are to report, and what every
// process asked of them. A test whose binary is registered with
// testbed_use_devices() runs with the interposer in all its processes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testbed {

class Devices {
public:
    using Words = std::vector<uint32_t>;

    // One call on an emulated node, as the interposer journaled it.
    struct Call {
        pid_t pid = 0;
        std::string node;         // "klox_tod"
        std::string op;           // open, ioctl, read, write, close
        long result = 0;
        int error = 0;            // errno of a failed call
        unsigned long request = 0;
        Words words;              // ioctl argument words (open: the flags)
        std::string data;         // the bytes written or read
    };

    // True when this process carries the interposer.
    static bool loaded();
    // The interposer's library, for a child started with LD_PRELOAD.
    static std::string library();

    // Empties the journal and forgets every value and failure.
    static void reset();

    // Sets the value "NODE.KEY" the node answers from (see the node's file
    // in testbed/devices for its keys), or removes it.
    static void set(std::string_view node, std::string_view key, const Words &words);
    static void unset(std::string_view node, std::string_view key);
    static std::optional<Words> get(std::string_view node, std::string_view key);

    // Makes op ("open", "ioctl", "ioctl.0x8002", "read", "write", "close")
    // on node fail with error until cleared.
    static void fail(std::string_view node, std::string_view op, int error);
    static void clear_failure(std::string_view node, std::string_view op);

    // Every call journaled so far (of one node, when given).
    static std::vector<Call> calls(std::string_view node = {});
    static size_t mark() { return calls().size(); }
    static std::vector<Call> since(size_t mark, std::string_view node = {});
};

}  // namespace testbed
