// Signals and the children the daemon reaps.
//
// The handlers only record which signal came and wake the signal worker
// through a pipe; the worker thread does the work off the handler: it reaps
// the children the daemon knows by pid (its DHCP clients and the transfer
// and ping programs it starts; never any other child, so the script, the
// shell commands and the library's probes keep their exit statuses for
// their own waits), re-reads inetd.conf on SIGHUP and logs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "linkd/util/inetd_conf.h"

namespace linkd {

// Creates the wake-up pipe, installs the handlers of SIGTERM (onSigterm),
// SIGCHLD (cathchild), SIGCONT (onSigcont) and SIGHUP (catchhup) in this
// order, restarting interrupted calls, and starts the worker.
void installSignalHandlers();

// Ends the worker; from then on nothing is reaped behind the caller's back
// (the shutdown clean-up waits for its children itself).
void stopSignalWorker();

// A child that nothing waits for: the worker reaps it when it ends and then
// hands its wait status to onEnd, when given, on the worker's thread.
void adoptChild(pid_t pid, std::function<void(int status)> onEnd = {});

// Tells the worker that a client pid was just recorded: a child that ended
// before its pid was stored is reaped now rather than at the next SIGCHLD.
void recheckChildren();

// Waits until busy is 0 (the worker reaped the client it belongs to) or
// timeout has passed on the monotonic clock; true when busy is 0.
bool waitUntilReaped(const std::atomic<int> &busy, std::chrono::milliseconds timeout);

// The main thread's idle loop: returns once SIGTERM has come.
void waitForExitRequest();

// inetd.conf is read by start-up and by the worker: one reader at a time,
// and the values it set are copied out under the same lock.
void readInetdConfLocked();
InetdConfValues inetdConfCopy();

}  // namespace linkd
