#include "lib4619/config/trace_level.h"

#include <syslog.h>

#include "lib4619/config/cfgmgr.h"
#include "lib4619/config/trace_mask.h"

int thisSyslogModule = -1;

namespace {

void setTraceLevel() { l4619::apply_trace_level(thisSyslogModule, l4619::TraceOrder::log_then_mask); }

// The event client's callbacks return nothing; ours keeps its int result for
// callers that invoke it directly.
void on_event(EvMgrEvent *event) { handleSyslogChangeEvent(event); }

}  // namespace

int syslog_init(int module) noexcept {
    thisSyslogModule = module;
    setTraceLevel();
    return subscribeToEventManager(EVMGR_CLASS_CONFIG, on_event);
}

int handleSyslogChangeEvent(EvMgrEvent *event) noexcept {
    if (!event) return 0;
    if (event->type != EVMGR_CLASS_CONFIG) {
        syslog(LOG_ERR, "Unknown event received");
        return 0;
    }
    // The code is the first of the publisher's words; an event without words
    // carries none.
    if (event->count >= 1 && event->words[0] == CFG_EVT_SYSLOG) setTraceLevel();
    return 0;
}
