/*
 * Decides whether two phone services records differ, cheapest test first: the forced-update flag,
 * then null records, then the leading fields, then the bytes of the services in use. The flag is
 * shared state that a comparison consumes, even one with null records.
 */
#include "lib4619/config/services_compare.h"

#include <syslog.h>

#include <cstddef>
#include <cstring>

#include "lib4619/common/text.h"

std::atomic<int> forceSvcCfgUpdate{0};

int services_in_use(int32_t count) noexcept {
    if (count < 0) return 0;
    return count > MAX_SERVICES ? MAX_SERVICES : count;
}

// text has 256 bytes for a 255-byte name, which leaves room for the NUL when the field is full.
ServiceName::ServiceName(const ServiceEntry &e) { l4619::copy_field(text, e.name); }

int compare_services(const ServicesSettings *stored, const ServicesSettings *candidate) noexcept {
    int forced = 1;
    // Testing and clearing in one atomic step makes one forced update count for one comparison,
    // even with two threads comparing.
    if (forceSvcCfgUpdate.compare_exchange_strong(forced, 0)) return 1;
    if (!stored || !candidate) return 1;
    if (stored->provisioning != candidate->provisioning ||
        stored->pkiAuthForHttps != candidate->pkiAuthForHttps ||
        stored->numOfServices != candidate->numOfServices)
        return 1;
    // A stored count above 32 compares the 32 entries there are.
    int n = services_in_use(stored->numOfServices);
    for (int i = 0; i < n; ++i) {
        // The comparison covers bytes 0..1052 of the entry, so differing bytes after a text's NUL
        // also count as a change.
        const ServiceEntry &a = stored->services[i];
        // Everything but the id, the entry's last field.
        if (memcmp(&a, &candidate->services[i], offsetof(ServiceEntry, id)) != 0) {
            syslog(LOG_DEBUG, "CompareServicesData Service setting changed for service %s",
                   ServiceName(a).text);
            return 1;
        }
    }
    syslog(LOG_DEBUG, "CompareServicesData Service settings not  changed");
    return 0;
}
