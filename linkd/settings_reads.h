// The settings the daemon follows, read from the configuration store into
// zero-filled records, and the comparisons with what it last saw.
#pragma once

#include <cstdint>

#include "lib4619/config/settings.h"

namespace linkd {

// ZelpSettings' DSCP value for phone configuration >> 2, AND 0xFF.
int readDscp();
// 1 (enabled) when ZelpSettings' web-access value is 0 or 2, else 0.
int readWebAccess();
// StatusInfo's selected WLAN profile index (-1: none).
int readSelectedProfileIndex();
// StatusInfo's preserve-syslog flag.
int readPreserveSyslog();
// The 20 module levels of SyslogSettings.
void readTraceLevels(uint16_t out[SYSLOG_MODULES]);
// 1 when MiscSettings' administrator password differs from the snapshot,
// which then takes at most 63 characters of it.
int adminPasswordChanged();
// 1 when the alternate device-management server was switched off (the
// snapshot had it on, the enabled settings now have it off); the snapshot
// then takes the new settings.
int wavelinkServerChanged();
// Puts at most 63 characters of the password into adminPasswordSnapshot.
void takeAdminPassword(const MiscSettings &misc);

}  // namespace linkd
