// Fuzz target: "/etc/inetd/inetd.conf" as the network daemon reads it at
// start and on every SIGHUP, whatever the file holds. The values it keeps
// stay within their fields, terminated (a path of at most 255 characters, a
// MAC text of at most 12), and a flag once set stays set.
#include "linkd/util/inetd_conf.h"

#include <cstdint>
#include <cstring>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/etc"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::put_file("/etc/inetd/inetd.conf", data, size, 0644)) return 0;
    const InetdConfValues before = *inetdConfValues();
    FUZZ_PROMISE(readInetdConf() == 0);
    const InetdConfValues &v = *inetdConfValues();
    FUZZ_PROMISE(strnlen(v.sshServer, sizeof v.sshServer) < sizeof v.sshServer);
    FUZZ_PROMISE(strnlen(v.telnetServer, sizeof v.telnetServer) < sizeof v.telnetServer);
    FUZZ_PROMISE(strnlen(v.phoneMac, sizeof v.phoneMac) < sizeof v.phoneMac);
    FUZZ_PROMISE(v.sshEnabled >= before.sshEnabled && v.telnetEnabled >= before.telnetEnabled);
    FUZZ_PROMISE(v.dhcpNowait >= before.dhcpNowait && v.vqnDisable >= before.vqnDisable);
    return 0;
}
