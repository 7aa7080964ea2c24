/* The configuration and MIDlet suite headers are C headers: this file
 * compiles them as C (for the host and, in the armel build, for the
 * handset), layout assertions included. */
#include "lib4619/config/cfgmgr.h"
#include "lib4619/config/netrecord.h"
#include "lib4619/config/requests.h"
#include "lib4619/config/settings.h"
#include "lib4619/config/status.h"
#include "lib4619/config/store.h"
#include "lib4619/config/trace_level.h"
#include "lib4619/config/userlist.h"
#include "lib4619/config/wlan_profile.h"
#include "lib4619/java/midlet_suites.h"

int config_headers_compile_as_c(void) { return (int)sizeof(PhoneCfgStore); }
