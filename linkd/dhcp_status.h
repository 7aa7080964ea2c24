// How the daemon logs a network record's state and status bits.
#pragma once

#include <cstdint>

namespace linkd {

// The state's name padded with blanks to 14 characters ("BOUND         "),
// for states 0 to 7; "UNKNOWN(0xNNNN)" padded the same for any other (the
// wireless record holds 0xffff until a client reports). The text lives in a
// buffer of the calling thread.
const char *paddedStateName(uint32_t state);

// LOG_DEBUG "Status has the following bits set:", then one line per bit
// group that status has.
void logDhcpStatusBits(unsigned status);

}  // namespace linkd
