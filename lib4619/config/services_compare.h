// Whether a phone services record changed: every field up to the services in
// use, each service but its id. An id alone changes through a forced update.
#pragma once

#include <atomic>

#include "lib4619/config/settings.h"

// Set to 1 by updateServiceID: the next comparison reports a change (and
// clears it), so a suite's new id still reaches the store.
extern std::atomic<int> forceSvcCfgUpdate;

// 1 changed, 0 not (CompareServicesData's result).
int compare_services(const ServicesSettings *stored, const ServicesSettings *candidate) noexcept;

// How many entries of a record are in use: its count, cut to 0..32 whatever
// the record holds.
int services_in_use(int32_t count) noexcept;

// A service's name as a terminated text, whatever the record holds.
struct ServiceName {
    explicit ServiceName(const ServiceEntry &e);
    char text[sizeof(ServiceEntry::name) + 1];
};
