/*
 * Builds the command lines of two scripts and runs them through runCommandText.
 */
#include "linkd/filters.h"

#include <syslog.h>

#include <cstdio>

#include "linkd/child.h"
#include "linkd/daemon_state.h"

namespace linkd {

int configure_ip_filters(int mode) {
    // Indexed by FilterMode, so the order must match the enum: FILTER_BLOCK is 2 and picks the
    // BLOCK command.
    static const char *const commands[] = {
        "/sbin/cfgwwwfilter INIT",
        "/sbin/cfgwwwfilter ALLOW",
        "/sbin/cfgwwwfilter BLOCK",
        "/sbin/cfgwwwfilter CLEAR",
    };
    if (mode < FILTER_INIT || mode > FILTER_CLEAR) return -1;
    syslog(LOG_DEBUG, "configure_ip_filters():%s", commands[mode]);
    return runCommandText(commands[mode]);
}

void configureIptables() {
    syslog(LOG_DEBUG, "Configuring iptables");
    // The value is a number the daemon computed, never outside text.
    char command[64];
    // The fixed text takes 18 characters and an int at most 11, well within 64.
    snprintf(command, sizeof command, "/sbin/cfgiptables %d", dscpSnapshot.load());
    runCommandText(command);
}

}  // namespace linkd
