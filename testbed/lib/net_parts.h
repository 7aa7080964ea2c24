// The pieces one link is built from: its namespaces and interfaces
// (net_link.cpp) and its servers (net_servers.cpp). Internal to the test
// bed's network.
#pragma once

#include <string>

#include "testbed/lib/network.h"

namespace testbed::net {

// Where a link keeps its servers' configuration, pid files and leases.
std::string state_dir(const NetPlan &plan);

// The namespaces, the veth pairs and the bridge, addressed and up.
void build_link(const NetPlan &plan);
// Every process in the link's namespaces stopped, the namespaces and the
// handset's interface gone.
void remove_link(const NetPlan &plan);

void start_servers(const NetPlan &plan, const DhcpOptions &options);
// The servers' helpers that run outside the link's namespaces.
void stop_servers(const NetPlan &plan);

// Refuses (throws) what is not a dotted IPv4 address, so nothing else can
// reach a command line or a server's configuration.
void check_address(const std::string &address);
// Refuses what is not a host name made of letters, digits, '-' and '.'.
void check_name(const std::string &name);
bool in_subnet(const NetPlan &plan, const std::string &address);

}  // namespace testbed::net
