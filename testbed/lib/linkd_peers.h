// Test side of the network daemon's peers: the stand-ins put where the
// handset has its programs ("/sbin/dhcpc", "/sbin/dhcpClient-script",
// "/sbin/cfgwwwfilter", "/sbin/cfgiptables", "/sbin/ping"), the daemons
// reached through pid files and fixed-key queues, and their journals.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testbed/lib/placed_program.h"
#include "testbed/lib/testbed.h"

namespace testbed {

// A journal line "KIND key=value ...": values are plain, escaped or hex as
// the stand-in writes them; arg= fields (hex) are collected in order.
struct PeerRecord {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::vector<std::string> args;  // decoded
    std::string line;
    std::string get(const std::string &key) const;
    long long num(const std::string &key) const;  // 0 when missing
};

// Parses a journal of such lines; a last line without its newline is left
// out (still being written).
std::vector<PeerRecord> read_peer_journal(const std::string &path);

// One run of the client script stand-in.
struct ScriptRun {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string sigblk, sigign, fds;
    std::vector<std::string> env;  // the entries, in order
    std::vector<std::string> ip;   // the iproute2 commands with their status
    int status = 0;
    std::string value(const std::string &name) const;  // "" when absent
    bool has(const std::string &name) const;
};

class LinkdPeers {
  public:
    // Puts every stand-in at its handset path with empty journals; the
    // destructor puts back what stood there before.
    LinkdPeers();
    ~LinkdPeers();
    LinkdPeers(const LinkdPeers &) = delete;
    LinkdPeers &operator=(const LinkdPeers &) = delete;

    // The filter scripts, as recording programs.
    RecordingProgram &www_filter() { return *www_filter_; }
    RecordingProgram &iptables() { return *iptables_; }
    // Runs of both, in the order they came: "/sbin/cfgwwwfilter CLEAR".
    static std::vector<std::string> filter_story();

    static std::vector<ScriptRun> script_runs();
    // "REASON STATUS" or "REASON signal N" for the script stand-in.
    static void set_script_outcome(const std::string &reason, const std::string &outcome);

    static std::vector<PeerRecord> dhcpc();
    // Clients started from now on run no DHCP (idle) or do (not idle).
    static void set_dhcpc_idle(bool idle);
    // Clients started from now on ignore their first count SIGTERMs.
    static void set_dhcpc_stubborn(int count);
    // Whether the client pid has journaled its end.
    static bool dhcpc_exited(pid_t pid);
    // The pid of the latest client started, 0 when none.
    static pid_t latest_dhcpc();
    // Signals (by number) the client pid received.
    static std::vector<int> dhcpc_signals(pid_t pid);

    static std::vector<PeerRecord> ping();
    static std::vector<PeerRecord> queues();

    // Empties every journal.
    static void clear();

    static constexpr const char *kDhcpc = "/sbin/dhcpc";
    static constexpr const char *kScript = "/sbin/dhcpClient-script";
    static constexpr const char *kWwwFilter = "/sbin/cfgwwwfilter";
    static constexpr const char *kIptables = "/sbin/cfgiptables";
    static constexpr const char *kPing = "/sbin/ping";

  private:
    std::vector<std::unique_ptr<PlacedProgram>> placed_;
    std::unique_ptr<RecordingProgram> www_filter_, iptables_;
};

// A daemon reached through its pid file, journaling the signals it gets.
class PidFileDaemon {
  public:
    // Starts it and waits until its pid file names it.
    PidFileDaemon(const std::string &name, const std::string &pidfile);
    ~PidFileDaemon();
    pid_t pid() const { return child_.pid(); }
    // Signals it received since the start, by number.
    std::vector<int> signals() const;

  private:
    std::string name_, pidfile_;
    Child child_;
};

// The pid file of a process-name table entry: "/var/run/NAME.pid".
std::string pid_file_of(const std::string &name);

// A fixed-key queue daemon stand-in (DNS 8; neighbour discovery 9 and 10).
class QueueDaemon {
  public:
    QueueDaemon(const std::string &name, const std::vector<long> &keys);
    ~QueueDaemon();
    // Messages received since the start: the records of kind "message".
    std::vector<PeerRecord> messages() const;
    bool wait_for(size_t count, Duration timeout = 5000ms) const;

  private:
    std::string name_;
    Child child_;
};

}  // namespace testbed
