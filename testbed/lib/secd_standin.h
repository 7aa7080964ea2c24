// Test side of the security-daemon stand-in (testbed/peers/secd): starting
// it, setting its answers, and reading back every request it received and
// every reply it sent.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One journal line of the stand-in.
struct SecdRecord {
    std::string kind;  // "request", "reply", "listening", "vanished", ...
    std::string line;
    std::string get(const std::string &name) const;
    std::string bytes() const;  // the bytes= field, decoded
    std::string from() const;   // the from= field, decoded: the sender's path
    double t() const;           // monotonic seconds
    // The little-endian word at offset of bytes(); 0 beyond its end.
    int32_t word(size_t offset) const;
};

class SecdJournal {
  public:
    static std::vector<SecdRecord> all();
    static size_t mark() { return all().size(); }
    static std::vector<SecdRecord> since(size_t mark, const std::string &kind = "");
    // Waits until count records of kind follow mark.
    static bool wait_for(size_t mark, const std::string &kind, size_t count = 1,
                         Duration timeout = 5000ms);
};

// A running stand-in, killed when the object goes; its socket path stays,
// as a crashed daemon's would.
class SecdStandin {
  public:
    SecdStandin();  // returns once it serves "/tmp/secSrvrSock"
    SecdStandin(const SecdStandin &) = delete;
    SecdStandin &operator=(const SecdStandin &) = delete;

    // One control command ("type 4 delay 500"); throws on "error".
    void command(const std::string &line);
    // The same from anywhere (a forked child): false when the stand-in
    // cannot be reached or answers other than "ok".
    static bool send_command(const std::string &line, std::string &answer);
    void stop() { child_.kill(); }
    pid_t pid() const { return child_.pid(); }

  private:
    Child child_;
};

}  // namespace testbed
