/*
 * Fetches the trace level and the type-of-service value from the stored settings; setSockTos reads
 * the value anew on each call.
 */
#include "tftp/settings.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <syslog.h>

#include "lib4619/config/store.h"
#include "lib4619/config/trace_mask.h"

namespace tftp {

void setTraceLevel() {
    l4619::apply_trace_level(l4619::kSyslogModuleTftpd, l4619::TraceOrder::mask_then_log);
}

int getSignallingTos() {
    ZelpSettings zelp{};  // a failed read leaves it zero: no TOS
    if (!getZELPSettings(&zelp)) return 0;
    return zelp.dscpPhoneConfig;
}

int setSockTos(int sock) {
    int tos = getSignallingTos();
    syslog(LOG_INFO, "sockTos = 0x%x \n", static_cast<unsigned>(tos));
    // A negative sock, as main passes before its socket exists, only reads and logs the value. A
    // failed setsockopt does not change what is returned.
    if (sock >= 0 && setsockopt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof tos) < 0)
        syslog(LOG_WARNING, "setsockopt(IP_TOS=0x%x) failed: %m", static_cast<unsigned>(tos));
    return tos;
}

}  // namespace tftp
