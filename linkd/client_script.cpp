/*
 * Builds the environment that tells the interface script what to do, runs the script and waits for
 * it. run_script and deconfigure each fill a ScriptEnvironment, log its entries and hand it to
 * run_and_wait, which starts the child through startChild and turns its wait status into 1 or 0.
 * The environment lives in the caller's frame until the wait is over. Calls block for as long as
 * the script runs.
 */
#include "linkd/client_script.h"

#include <sys/wait.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "lib4619/common/text.h"
#include "linkd/child.h"
#include "linkd/daemon_state.h"
#include "linkd/util/to_text.h"

namespace linkd {

namespace {

// Room to spare: a full record yields 8 entries, and a run without a record yields 3.
constexpr size_t kRunEntries = 30;
constexpr size_t kDeconfigureEntries = 4;

// Dotted addresses separated by one blank, up to the first that is 0.
std::string address_list(const uint32_t *first, size_t count) {
    std::string out;
    // A zero ends the list even when more follow: for the addresses A, B, 0, C the text is "A B".
    for (size_t i = 0; i < count && first[i] != 0; ++i) {
        if (!out.empty()) out += ' ';
        out += ipToText(first[i]);
    }
    return out;
}

int start_script(const ScriptEnvironment &env, pid_t *pid) {
    char *argv[] = {const_cast<char *>(kClientScript), nullptr};
    ChildProgram program;
    program.path = kClientScript;
    program.argv = argv;
    program.envp = env.vector();
    // The handset's script runner ends quietly when the script is missing.
    program.execFailureStatus = 0;
    ChildStart c = startChild(program);
    if (c.forkError) {
        errno = c.forkError;
        return -1;
    }
    *pid = c.pid;  // -1 after a failed exec: the child has ended with status 0
    return 0;
}

}  // namespace

ScriptEnvironment::ScriptEnvironment(size_t capacity)
    : capacity_(capacity),
      entries_(new (std::nothrow) Entry[capacity]()),
      vector_(new (std::nothrow) char *[capacity + 1]()) {
    // Frees the entries when only the vector failed, so that empty() answers for both allocations.
    if (!vector_) entries_.reset();
}

bool ScriptEnvironment::add(const char *name, const char *value) {
    if (!entries_ || count_ >= capacity_) return false;
    // Text beyond 255 characters is cut, and add still returns true. The longest DNS entry fits:
    // 24 characters of name and "=", plus 8 addresses of up to 15 and 7 blanks, make 151.
    snprintf(entries_[count_].text, kEntrySize, "%s=%s", name, value);
    // The vector was zero-filled with one slot more than capacity, so a null entry follows the
    // last one at every fill level.
    vector_[count_] = entries_[count_].text;
    ++count_;
    return true;
}

const char *dhcpStateName(uint32_t state) {
    static const char *const names[] = {"DISABLED", "INIT",     "INIT_REBOOT", "REQUESTING",
                                        "BOUND",    "RENEWING", "REBINDING",   "RESYNCH"};
    return state < sizeof names / sizeof names[0] ? names[state] : nullptr;
}

bool fillScriptEnvironment(ScriptEnvironment &env, const NetworkConfigRecord *rec,
                           const char *ifname, const char *reason) {
    if (env.empty()) return false;
    env.add("PATH", kScriptPath);
    env.add("interface", ifname);
    env.add("reason", reason);
    if (!rec) return true;
    // One byte longer than the field, leaving room for a terminator when the name fills it
    // completely.
    char domain[sizeof rec->domainName + 1];
    l4619::copy_field(domain, sizeof domain, rec->domainName, sizeof rec->domainName);
    env.add("new_ip_address", ipToText(rec->ipAddress));
    env.add("new_domain_name", domain);
    env.add("new_subnet_mask", ipToText(rec->subnetMask));
    // With no main router the entry is left out, whatever moreRouters holds.
    if (rec->router != 0) {
        uint32_t routers[5] = {rec->router, rec->moreRouters[0], rec->moreRouters[1],
                               rec->moreRouters[2], rec->moreRouters[3]};
        env.add("new_routers", address_list(routers, 5).c_str());
    }
    if (rec->dnsServers[0] != 0)
        env.add("new_domain_name_servers", address_list(rec->dnsServers, 8).c_str());
    return true;
}

namespace {

// Runs the script with env and waits for its own end only: a DHCP client
// that ends meanwhile is the signal worker's to reap and record.
int run_and_wait(const ScriptEnvironment &env, bool deconfiguring) {
    pid_t pid = -1;
    if (start_script(env, &pid) != 0) {
        if (!deconfiguring) syslog(LOG_INFO, "run_script() done pid=%d", -1);
        return 0;
    }
    // The child's line, said for it: it may not log before its exec.
    syslog(LOG_INFO, "child:launching the script\n");
    syslog(LOG_INFO, "parent:waiting for script to finish");
    int status = 0;
    bool waited = true;
    // After a failed exec pid is still -1: there is nothing to wait for, status stays 0 and the
    // result is 1. A failed fork has already returned 0 above.
    if (pid > 0) {
        pid_t r = waitChild(pid, &status);
        // ECHILD means the child is no longer there to wait for, for instance because it was
        // reaped elsewhere; deconfiguring then ends without the closing log lines.
        if (r != pid && deconfiguring && errno == ECHILD) return 0;
        waited = r == pid;
    }
    if (!deconfiguring) syslog(LOG_INFO, "parent:still waiting..");
    syslog(LOG_INFO, "parent:wait done");
    if (!waited) {
        syslog(LOG_INFO, "wait: %m");
        status = 0;
    }
    // The low seven bits hold the signal that ended the child. Exit code 3 gives status 0x0300 and
    // so 1, while a kill by signal 9 gives 0: the script's own exit code is not reported.
    return (status & 0x7F) == 0 ? 1 : 0;
}

}  // namespace

int run_script(const NetworkConfigRecord *rec, const char *ifname) {
    ScriptEnvironment env(kRunEntries);
    if (env.empty()) {
        syslog(LOG_ERR, "run_script:Calloc failed\n");
        return -1;
    }
    const char *reason = "INIT";
    if (rec) {
        syslog(LOG_INFO, "run_script(dhcpInfo)\n");
        // The daemon only runs records of its own making (DISABLED, BOUND).
        reason = dhcpStateName(rec->dhcpState);
        // Reached for a state above 7, which has no name; add needs a real string for its "%s".
        if (!reason) reason = "DISABLED";
    } else {
        syslog(LOG_INFO, "run_script(INIT)\n");
    }
    fillScriptEnvironment(env, rec, ifname, reason);
    for (size_t i = 0; i < env.size(); ++i) syslog(LOG_INFO, "%s", env.at(i));
    return run_and_wait(env, false);
}

int runScriptInit(const char *ifname) {
    // Stays set until the script has been waited for, and is cleared whatever the result.
    scriptRunning.store(1);
    int r = run_script(nullptr, ifname);
    scriptRunning.store(0);
    return r;
}

int deconfigure(const char *ifname) {
    ScriptEnvironment env(kDeconfigureEntries);
    if (env.empty()) {
        syslog(LOG_ERR, "run_script:Calloc failed\n");
        return -1;
    }
    fillScriptEnvironment(env, nullptr, ifname, "DECONFIGURE");
    syslog(LOG_DEBUG, "deconfigure(%s)", ifname);
    for (size_t i = 0; i < env.size(); ++i) {
        syslog(LOG_INFO, "%s", env.at(i));
        puts(env.at(i));
    }
    // Pushes the lines out before the script starts, since it inherits standard output and may
    // write there itself.
    fflush(stdout);
    return run_and_wait(env, true);
}

}  // namespace linkd
