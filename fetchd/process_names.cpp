/*
 * Holds the fixed name table; a name's position is its number, so "tftpd" must stay at index 1 to
 * match kPidFileModule.
 */
#include "fetchd/process_names.h"

namespace fetchd {

const char *const processNameTable[kProcessNames] = {
    "dhcp",        "tftpd",   "cfgmgr",       "cfgtftp",
    "zelp",        "evmgr",   "linkd",        "security_subsystem",
    "gui",         "wlanmgr", "audio-server", "vqn",
    "wlan-driver", "dpm",     "www",          "fwupdate",
    "syslogd",     "cqm",     "java",         "btman"};

}  // namespace fetchd
