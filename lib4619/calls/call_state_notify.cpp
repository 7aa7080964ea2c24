// Call states for the application modules: the Java VM is told through the
// Java bridge; XML applications have no channel for them yet.
#include <syslog.h>

#include "lib4619/calls/call_processing.h"
#include "lib4619/java/jvm_commands.h"

extern "C" void SK_Notify_Call_State(unsigned module, unsigned applId, int arg, int state,
                                     int errId) noexcept {
    static const char kWho[] = "SK_Notify_Call_State";
    int id = static_cast<int>(applId & 0xFFFF);
    switch (module & 0xFFFF) {
        case SK_MODULE_JAVA:
            syslog(LOG_DEBUG, "%s: Send call-state %d to Java with applId=%d, errId=%d\n", kWho,
                   state, id, errId);
            JwcUpdateCallStateInfo(id, arg, state, errId);
            return;
        case SK_MODULE_XML:
            syslog(LOG_DEBUG, "%s: Send call-state %d to XML with applId=%d, errId=%d\n", kWho,
                   state, id, errId);
            return;
        default:
            syslog(LOG_DEBUG,
                   "%s: UNKNOWN module %d for sending call-state %d with applId=%d, errId=%d\n",
                   kWho, static_cast<int>(module & 0xFFFF), state, id, errId);
            return;
    }
}
