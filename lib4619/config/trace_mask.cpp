/*
 * Turns a module's stored trace level into this process's syslog mask, reading the settings anew
 * on each call so that a repeated call picks up a change.
 */
#include "lib4619/config/trace_mask.h"

#include <syslog.h>

#include "lib4619/config/store.h"

namespace l4619 {

namespace {
constexpr unsigned kHighestLevel = LOG_DEBUG;
}

int trace_level_mask(unsigned level) noexcept {
    if (level > kHighestLevel) level = kHighestLevel;
    // Level 3 gives (1 << 4) - 1 = 0x0F, priorities 0 to 3; level 7 gives 0xFF.
    return static_cast<int>((1u << (level + 1)) - 1);
}

int apply_trace_level(int module, TraceOrder order) noexcept {
    if (module < 0 || module >= SYSLOG_MODULES) {
        syslog(LOG_ERR, "No trace level for syslog module %d\n", module);
        return -1;
    }
    SyslogSettings settings{};
    if (!getSyslogSettings(&settings)) return -1;
    unsigned level = settings.traceLevel[module];
    if (order == TraceOrder::mask_then_log) setlogmask(trace_level_mask(level));
    syslog(LOG_DEBUG, "Setting my trace level to %d\n", static_cast<int>(level));
    if (order == TraceOrder::log_then_mask) setlogmask(trace_level_mask(level));
    return static_cast<int>(level);
}

}  // namespace l4619
