// The phone services record (section 15): its change comparison, which skips
// the services' ids, and its debug dump.
#include <syslog.h>

#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/config/store.h"
#include "lib4619/config/store_access.h"

namespace {

// A stored count may be anything: never look past the 32 entries.
int services_in_use(int32_t count) {
    if (count < 0) return 0;
    return count > MAX_SERVICES ? MAX_SERVICES : count;
}

// A service's name as a terminated text, whatever the record holds.
struct NameText {
    explicit NameText(const ServiceEntry &e) { l4619::copy_field(text, e.name); }
    char text[sizeof(ServiceEntry::name) + 1];
};

}  // namespace

int CompareServicesData(const ServicesSettings *stored, const ServicesSettings *candidate) noexcept {
    int forced = 1;
    if (forceSvcCfgUpdate.compare_exchange_strong(forced, 0)) return 1;
    if (!stored || !candidate) return 1;
    if (stored->provisioning != candidate->provisioning ||
        stored->pkiAuthForHttps != candidate->pkiAuthForHttps ||
        stored->numOfServices != candidate->numOfServices)
        return 1;
    int n = services_in_use(stored->numOfServices);
    for (int i = 0; i < n; ++i) {
        const ServiceEntry &a = stored->services[i];
        // Everything but the id, which is the entry's last field.
        if (memcmp(&a, &candidate->services[i], offsetof(ServiceEntry, id)) != 0) {
            syslog(LOG_DEBUG, "CompareServicesData Service setting changed for service %s",
                   NameText(a).text);
            return 1;
        }
    }
    syslog(LOG_DEBUG, "CompareServicesData Service settings not  changed");
    return 0;
}

void dump_svc_cfg(const ServicesSettings *s) noexcept {
    if (!s) return;
    syslog(LOG_DEBUG, "Provisioning=%d", static_cast<int>(s->provisioning));
    int n = services_in_use(s->numOfServices);
    for (int i = 0; i < n; ++i)
        syslog(LOG_DEBUG, "%s: name[%d]:%s", "dump_svc_cfg", i, NameText(s->services[i]).text);
}
