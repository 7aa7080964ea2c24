// "/sbin/dhcpClient-script": the handset's script that applies an
// interface's configuration. The daemon runs it with no argument; what to do
// comes in its environment, one "NAME=VALUE" entry per 256-byte buffer.
#pragma once

#include <memory>

#include "lib4619/config/netrecord.h"

namespace linkd {

inline constexpr const char *kClientScript = "/sbin/dhcpClient-script";
inline constexpr const char *kScriptPath = ".:/usr/ucb:/usr/bin:/usr/sbin:/bin:/sbin";

// The script's environment: at most `capacity` entries, then a null entry.
class ScriptEnvironment {
  public:
    static constexpr size_t kEntrySize = 256;
    // Allocates capacity zero-filled entries; empty() when that failed.
    explicit ScriptEnvironment(size_t capacity);
    bool empty() const { return !entries_; }
    // Adds "name=value"; false when full.
    bool add(const char *name, const char *value);
    size_t size() const { return count_; }
    const char *at(size_t i) const { return entries_[i].text; }
    // The vector execve takes, ending with a null entry.
    char *const *vector() const { return vector_.get(); }

  private:
    struct Entry {
        char text[kEntrySize];
    };
    size_t capacity_;
    size_t count_ = 0;
    std::unique_ptr<Entry[]> entries_;
    std::unique_ptr<char *[]> vector_;
};

// The DhcpState name of state 0 to 7 ("DISABLED" ... "RESYNCH"), NULL for
// any other word.
const char *dhcpStateName(uint32_t state);

// Fills env for one run: PATH, interface and reason, then with a record its
// address, domain name, mask, routers and DNS servers. reason is the
// record's state name when rec is given.
bool fillScriptEnvironment(ScriptEnvironment &env, const NetworkConfigRecord *rec,
                           const char *ifname, const char *reason);

// Runs the script for ifname with rec's values, or with reason INIT when
// rec is NULL, and waits for it: 1 when it ended without a signal (also when
// the wait failed), 0 when a signal ended it or it could not be started, -1
// when the environment could not be allocated.
int run_script(const NetworkConfigRecord *rec, const char *ifname);
// run_script (NULL, ifname) with scriptRunning set meanwhile.
int runScriptInit(const char *ifname);
// The script with reason DECONFIGURE; callers ignore the result.
int deconfigure(const char *ifname);

}  // namespace linkd
