// Test side of the event manager stand-in (testbed/peers/evmgr): starting
// it, commanding it, and reading what it journaled.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One journal line: "KIND key=value ...".
struct EvmgrRecord {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::string line;
    std::string get(const std::string &key) const;
    long long num(const std::string &key) const;  // 0 when missing
};

class EvmgrJournal {
  public:
    static std::vector<EvmgrRecord> all();
    static size_t mark() { return all().size(); }
    static std::vector<EvmgrRecord> since(size_t mark, const std::string &kind = "");
    // Waits for a record of kind since mark whose fields include every one
    // of want.
    static std::optional<EvmgrRecord> wait_for(size_t mark, const std::string &kind,
                                               const std::map<std::string, std::string> &want = {},
                                               Duration timeout = 5000ms);
};

// A running stand-in, stopped (SIGKILL) when the object goes. Its FIFO and
// socket paths stay behind, as a crashed event manager's would.
class Evmgr {
  public:
    Evmgr();  // returns once it listens
    ~Evmgr() = default;
    Evmgr(Evmgr &&) = default;

    // One command; its answer (without "ok"). Throws when it answers "error".
    std::string command(const std::string &line);
    // Targets are a subscriber id or "all".
    void inject(const std::string &to, int32_t cls, const std::vector<int32_t> &words);
    void raw(const std::string &to, const std::string &bytes);
    void drop(const std::string &to);
    void reg_event(int32_t cls, const std::vector<int32_t> &words);
    void reg_raw(const std::string &bytes);
    void reg_mode(const std::string &mode);
    std::vector<int> clients();

    // The id of the subscriber that process pid connected since mark.
    int wait_connect(size_t mark, pid_t pid, Duration timeout = 5000ms);
    // A control connection turned into an echo: what is written to it comes
    // back. The caller closes it.
    int open_echo();

    pid_t pid() const { return child_.pid(); }
    void stop() { child_.kill(); }

  private:
    Child child_;
};

}  // namespace testbed
