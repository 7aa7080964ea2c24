// Library services the daemon calls that lib4619 does not export yet. They
// are declared weak so the daemon links and runs before they land; a call
// to one that is missing is logged and counts as "nothing happened".
#pragma once

extern "C" {
int isThisAddressDuplicate(const char *ifname, const char *dottedAddr) __attribute__((weak));
int sendResetNetwork(void) __attribute__((weak));
int JwcNotifyConfigChange(void) __attribute__((weak));
}
