// One DHCP exchange with busybox udhcpc from a handset interface, and what
// the client made of the answer.
#pragma once

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "testbed/lib/network.h"

namespace nettest {

inline constexpr char kScript[] = "/tmp/udhcpc-record";

// What udhcpc handed its script on "bound": the lease, one variable each.
struct Lease {
    int status = -1;
    std::string output;
    std::map<std::string, std::string> env;
    bool has(const std::string &k) const { return env.count(k) != 0; }
    std::string at(const std::string &k) const { return has(k) ? env.at(k) : "(absent)"; }
};

// One DHCP exchange on the interface: udhcpc sends its discover up to
// `tries` times, a second apart, and quits; the script only records, so the
// interface stays bare.
inline Lease get_lease(const std::string &interface, int tries = 3) {
    testbed::write_file(kScript,
                        "#!/bin/sh\n[ \"$1\" = bound ] && env > /tmp/udhcpc-bound\nexit 0\n", 0755);
    unlink("/tmp/udhcpc-bound");
    auto r = testbed::run_command({"busybox", "udhcpc", "-i", interface, "-f", "-q", "-n", "-t",
                                   std::to_string(tries), "-T", "1", "-A", "1", "-s", kScript});
    Lease lease;
    lease.status = r.status;
    lease.output = r.output;
    std::istringstream lines(testbed::read_file("/tmp/udhcpc-bound"));
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) lease.env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lease;
}

}  // namespace nettest
