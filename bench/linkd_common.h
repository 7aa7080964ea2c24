// What the network daemon's benchmarks share: the handset world around a
// daemon (configuration and event manager stand-ins, its programs at their
// paths, bare interfaces) and a start that waits for init's SIGCONT.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/linkd_peers.h"
#include "testbed/lib/testbed.h"

namespace linkdbench {

using namespace std::chrono_literals;

// Puts every thread of the sandbox (its stand-ins, the syslog sink, this
// process; children started later inherit it) on the one CPU this process
// runs on, as on the handset's single core, so a round trip's wake-ups are
// context switches rather than cross-CPU wake-ups whose cost depends on what
// the other CPUs of a shared machine are doing.
void pin_to_one_cpu();

// The world, set up once per benchmark binary, pinned to one CPU.
struct World {
    std::unique_ptr<testbed::CfgMgrStandin> cfgmgr;
    std::unique_ptr<testbed::Evmgr> evmgr;
    std::unique_ptr<testbed::LinkdPeers> peers;
};
World &world();

// Starts argv[0] and waits until init's journal shows its SIGCONT: the time
// from just before the fork to init receiving the signal, in nanoseconds
// (-1 when it did not come within 20 s).
int64_t start_until_sigcont(testbed::Child &child, const std::vector<std::string> &argv);

// Resident memory (kB), CPU ticks (user + system) and context switches of a
// process.
long rss_kb(pid_t pid);
long cpu_ticks(pid_t pid);
long context_switches(pid_t pid);

int64_t now_ns();

}  // namespace linkdbench
