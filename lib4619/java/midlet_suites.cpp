// MIDlet suites in the phone services settings: their ids, and installing
// and removing them with the installer script.
#include "lib4619/java/midlet_suites.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "lib4619/config/services_compare.h"
#include "lib4619/java/installer.h"
#include "lib4619/java/services_view.h"

namespace {

using l4619::java::EntryText;
using l4619::java::kMidletCategory;
using l4619::java::read_services;
using l4619::java::Services;
using l4619::java::suite_number;
using SuiteId = EntryText<sizeof(ServiceEntry::id)>;

// The entry index names in s, or null after logging why not. Without
// settings no index is in use.
ServiceEntry *entry_in_use(ServicesSettings *s, int index) {
    int in_use = s ? services_in_use(s->numOfServices) : 0;
    if (index < 0 || index >= in_use) {
        syslog(LOG_INFO, "Index [%d] is out of range, ignoring service cfg update", index);
        return nullptr;
    }
    return &s->services[index];
}

}  // namespace

int getSuiteID(int index) noexcept {
    Services s = read_services();
    ServiceEntry *e = entry_in_use(s.get(), index);
    if (!e) return -1;
    int id = suite_number(SuiteId(e->id).text);
    syslog(LOG_DEBUG, "SvcId = %d", id);
    return id;
}

int updateServiceID(int index, const char *id) noexcept {
    Services s = read_services();
    ServiceEntry *e = entry_in_use(s.get(), index);
    if (!e) return -1;
    if (id)
        l4619::copy_field(e->id, sizeof e->id, id, sizeof e->id);
    else
        memset(e->id, 0, sizeof e->id);
    // The comparison of old and new settings skips the ids: force it, or a
    // new id alone would never reach the store.
    forceSvcCfgUpdate = 1;
    if (!setServicesSettings(s.get())) {
        forceSvcCfgUpdate = 0;
        syslog(LOG_ERR, "Unable to store the service id of index=%d\n", index);
        return -1;
    }
    syslog(LOG_INFO, "Updated service config for index=%d, id=%s", index, id ? id : "");
    return 0;
}

int installMidletService(int index, const char *url) noexcept {
    if (!url) return -1;
    char number[16];
    snprintf(number, sizeof number, "%d", index);
    return l4619::java::run_installer("-i", url, number);
}

int UninstallMidletService(const char *id) noexcept {
    if (!id || !*id) return 0;
    syslog(LOG_INFO, "Uninstalling Midlet suite %s", id);
    return l4619::java::run_installer("-u", id, nullptr);
}

int UnInstallAllMidletSuites() noexcept {
    Services s = read_services();
    if (!s) {
        syslog(LOG_ERR, "Error reading Services settings");
        return -1;
    }
    int in_use = services_in_use(s->numOfServices);
    for (int i = 0; i < in_use; ++i) {
        const ServiceEntry &e = s->services[i];
        SuiteId id(e.id);
        if (e.category != kMidletCategory || !id.text[0]) continue;
        ServiceName name(e);
        syslog(LOG_INFO, "Uninstalling  Midle suitet %s, suite ID=%s", name.text, id.text);
        UninstallMidletService(id.text);
        syslog(LOG_INFO, "Uninstalling  Midle suitet %s, suite ID=%s done", name.text, id.text);
        // The id goes whatever the installer answered: after this walk no
        // entry claims an installed suite.
        updateServiceID(i, nullptr);
    }
    syslog(LOG_DEBUG, "Unsubscribed Midlet suite removal done");
    return 0;
}
