// The daemon as a process: preparing its directory, files and queues at
// start-up, the clean-up after SIGTERM, and small notices.
#pragma once

namespace linkd {

// Prepares "/etc/inetd" and its files and creates the daemon's four queues:
// 0, or the errno value of the first queue that could not be created (the
// later ones are then not tried). Ends the process when "/etc" or
// "/etc/inetd" cannot be entered.
int init();

// Removes the daemon's four queues; returns 0.
int destroyMessageQues();

// After SIGTERM: brings the interfaces down, stops the DHCP clients and
// waits for them, removes the queues.
void shutdownCleanup();

// "Status   .........Wireless interface is up\n" on the console.
void writeToConsole();

// The thread of INETD_CMD_SIGINFO.
void *siginfoThrd(void *);

}  // namespace linkd
