// What the program takes from the handset's settings: its trace level
// (module 1 of the syslog settings) and the IP type-of-service byte of its
// socket (the call-control settings' DSCP value for phone configuration).
#pragma once

namespace tftp {

// Sets the syslog mask from module 1's level; a missing store leaves it.
void setTraceLevel();

// The DSCP value for phone configuration, 0 when the settings cannot be read.
int getSignallingTos();

// Reads and logs the type-of-service value and, given a socket, sets it
// there. Returns the value.
int setSockTos(int sock);

}  // namespace tftp
