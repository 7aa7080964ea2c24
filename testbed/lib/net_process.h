// How the test bed's network starts programs: in one of its network
// namespaces, with output captured, as daemons, and how it stops them again.
// Internal to testbed/lib/network*.cpp and the netbed tool.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "testbed/lib/network.h"

namespace testbed::net {

struct Spawn {
    std::vector<std::string> argv;  // argv[0] looked up as run_command does
    std::string netns;              // "" runs in the caller's network namespace
    std::string dev_log;            // a socket bound over /dev/log for this program alone
    std::string input;              // standard input (else /dev/null)
};

// Runs the program and waits for it (not for what it leaves behind: a
// daemon's own child is reparented to the sandbox's init, which reaps it).
CommandResult run(const Spawn &spawn, Duration timeout = 30000ms);

// Starts a program that does not put itself into the background, detached
// (its own session, reaped by init), with its output appended to
// output_path. Returns its pid.
pid_t start_daemon(const Spawn &spawn, const std::string &output_path);

// Becomes the program, in its namespace, with this process's standard
// input and output (for a person's shell in "lan"). Returns only by
// throwing.
[[noreturn]] void exec_in(const Spawn &spawn);

// Throws with the command line and its output unless it exits with 0.
void run_checked(const Spawn &spawn);

bool alive(pid_t pid);
// SIGTERM, and SIGKILL when it has not gone within a second.
void stop_process(pid_t pid);
// The pid a pid file holds, or 0.
pid_t read_pid_file(const std::string &path);
// Stops the process a pid file names and removes the file.
void stop_pid_file(const std::string &path);
// Every process whose network namespace is the named one.
std::vector<pid_t> pids_in_netns(const std::string &netns);

// Written to a temporary file in the same folder and renamed into place.
void replace_file(const std::string &path, std::string_view content, unsigned mode = 0644);

}  // namespace testbed::net
