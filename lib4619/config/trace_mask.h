// Applying a process's trace level: the syslog mask admits every priority up
// to the level the syslog settings give the process's module.
//
// One routine serves every process. The library's syslog_init logs the new
// level and then sets the mask; the daemons compile it in (static library
// lib4619_trace_level) with their module fixed: linkd logs first like the
// library, fetchd and tftp set the mask first, so their line shows only when
// the new level admits LOG_DEBUG.
#pragma once

namespace l4619 {

// Module numbers are indexes of the 20-entry process-name table.
inline constexpr int kSyslogModuleTftpd = 1;  // fetchd and tftp
inline constexpr int kSyslogModuleLinkd = 6;

enum class TraceOrder {
    log_then_mask,  // the line is written under the previous mask
    mask_then_log,  // the line is written under the new mask
};

// The mask for a stored level: (1 << (level + 1)) - 1. A level above 7
// (validation only logs, so the store may hold one) counts as 7 and admits
// everything, rather than shifting by whatever the store holds.
int trace_level_mask(unsigned level) noexcept;

// Reads the syslog settings and sets this process's syslog mask from
// module's level, logging "Setting my trace level to %d\n" at LOG_DEBUG in
// the given order. Returns the stored level, or -1 when the settings could
// not be read or module is not one of the table's (the mask then stays).
int apply_trace_level(int module, TraceOrder order) noexcept;

}  // namespace l4619
