// The phone services record's exported comparison and debug dump.
#include <syslog.h>

#include "lib4619/config/services_compare.h"
#include "lib4619/config/store.h"

// A null record counts as changed, and the call uses up a pending forced update.
int CompareServicesData(const ServicesSettings *stored, const ServicesSettings *candidate) noexcept {
    return compare_services(stored, candidate);
}

void dump_svc_cfg(const ServicesSettings *s) noexcept {
    if (!s) return;
    syslog(LOG_DEBUG, "Provisioning=%d", static_cast<int>(s->provisioning));
    // Clamping first keeps the loop inside the 32 entries when the record holds, say, a count of
    // 500.
    int n = services_in_use(s->numOfServices);
    for (int i = 0; i < n; ++i)
        syslog(LOG_DEBUG, "%s: name[%d]:%s", "dump_svc_cfg", i, ServiceName(s->services[i]).text);
}
