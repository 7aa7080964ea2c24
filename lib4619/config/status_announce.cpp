// Status changes go straight to every process as class-64 events: the
// configuration manager is not involved.
#include <syslog.h>

#include "lib4619/config/status_internal.h"
#include "lib4619/events/events.h"

namespace {
constexpr int kMaxWords = 20;
}

int send_config_changed_event_plus(int code, int value, int full, const int *extra, int n) noexcept {
    if (!extra || n < 0) n = 0;
    if (n > kMaxWords - 2) return -1;
    syslog(LOG_DEBUG, "libcfg send event: %d\n", code);
    int words[kMaxWords] = {code, value};
    for (int i = 0; i < n; ++i) words[2 + i] = extra[i];
    return sendEventToEvMgr(EVMGR_CLASS_CONFIG, full ? n + 2 : 1, words, 0);
}
