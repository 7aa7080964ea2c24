// The daemon's signals. The handlers only note the signal and write one
// byte to a pipe; every wait of the daemon (for a request, for the
// transfer child, the pause while a server's disk is full) watches that pipe
// and does the signal's work on the daemon's own thread, where it may log,
// send and read the settings store.
#pragma once

namespace fetchd {

// SIGIPCFG: forget which servers timed out.
inline constexpr int kSigIpcfg = 28;

// Makes the pipe and installs the handlers of SIGCHLD (the process ends
// with status 12 when that fails), SIGTERM, SIGIPCFG, SIGUSR2 and SIGHUP.
void installSignalHandlers();

// The signal mask and dispositions a child starts with: nothing blocked,
// every signal the daemon handles back at its default. Only calls that are
// safe between fork and exec.
void reset_signals_in_child();

enum class Wake { readable, signal, timeout };

// Waits until fd (-1: none) is readable, a signal arrived or timeout_ms
// (-1: none) passed; the work of every signal that arrived is done before
// it returns.
Wake wait_event(int fd, int timeout_ms);

// Marks a call that waits without watching the pipe (the security
// daemon's exchanges, the resolver): a SIGTERM meanwhile ends the daemon
// from its handler, with the exit notice, at once.
class OutsideWait {
  public:
    OutsideWait();
    ~OutsideWait();
    OutsideWait(const OutsideWait &) = delete;
    OutsideWait &operator=(const OutsideWait &) = delete;
};

// Waits for seconds, doing the work of the signals that arrive meanwhile.
void pause_seconds(int seconds);

// Applies the trace level of module 1 to the syslog mask.
void setTraceLevel();

}  // namespace fetchd
