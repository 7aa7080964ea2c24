// The web filter and packet-priority scripts.
#pragma once

namespace linkd {

enum FilterMode { FILTER_INIT = 0, FILTER_ALLOW = 1, FILTER_BLOCK = 2, FILTER_CLEAR = 3 };

// Runs "/sbin/cfgwwwfilter MODE"; the command's wait status, or -1 for a
// mode outside 0..3 or a shell that could not run.
int configure_ip_filters(int mode);

// Runs "/sbin/cfgiptables N" with dscpSnapshot.
void configureIptables();

}  // namespace linkd
