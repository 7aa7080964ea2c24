// The handset's process names: they number the syslog modules and name
// the pid files.
#pragma once

namespace fetchd {

inline constexpr int kProcessNames = 20;
extern const char *const processNameTable[kProcessNames];

// The daemon's own entry, "tftpd": its pid file and its syslog module.
inline constexpr int kPidFileModule = 1;

}  // namespace fetchd
