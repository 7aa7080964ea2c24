// Test side of the Java VM stand-in (testbed/peers/jvm): starting it,
// steering it, and reading the commands and keys it received.
#pragma once

#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One journal line of the stand-in.
struct JvmRecord {
    std::string kind;  // "command", "key", "row", "display", "listening"
    std::string line;
    std::string get(const std::string &name) const;  // a field; text= and name= run to the end
    std::string bytes() const;                       // the bytes= field, decoded
    double accepted() const;                         // t= of a command
};

class JvmJournal {
  public:
    static std::vector<JvmRecord> all();
    static size_t mark() { return all().size(); }
    static std::vector<JvmRecord> since(size_t mark, const std::string &kind = "");
    // Waits until count records of kind follow mark.
    static bool wait_for(size_t mark, const std::string &kind, size_t count = 1,
                         Duration timeout = 5000ms);
    // The bytes of each command (or key datagram) since mark.
    static std::vector<std::string> commands(size_t mark);
    static std::vector<std::string> keys(size_t mark);
};

// A running stand-in, killed when the object goes; the shared objects it
// made stay, as a crashed VM's would.
class JvmStandin {
  public:
    JvmStandin();  // returns once it listens
    JvmStandin(const JvmStandin &) = delete;
    JvmStandin &operator=(const JvmStandin &) = delete;

    // One control command; its answer without "ok". Throws on "error".
    std::string command(const std::string &line);
    void stop() { child_.kill(); }
    bool running() { return child_.running(); }
    pid_t pid() const { return child_.pid(); }

  private:
    Child child_;
};

}  // namespace testbed
