// sys-client: a handset process that asks the library's system services,
// for the simulated handset and for a person at a shell. Each command makes
// one library call and tells what it returned.
//
//   sys-client load [all]              getCurrentLoadInfo
//   sys-client bootloader              getBootLoaderInfo
//   sys-client product                 getProductID
//   sys-client memory                  getSystemMemory
//   sys-client mem-usage PID [NAME]    getMemUsageByPid
//   sys-client probe IFNAME ADDRESS    isThisAddressDuplicate
//   sys-client check-network           checkNetworkStatus
//   sys-client reset-network           sendResetNetwork
//   sys-client mac                     getWLANMacAddress
//   sys-client radio MS                incrWlanActiveTimeStatus
//
// Exits 0 once the call was made, whatever it returned; 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib4619/system/device_info.h"
#include "lib4619/system/network_services.h"

namespace {

int usage() {
    fprintf(stderr, "usage: sys-client COMMAND [ARG...] (see the source for the commands)\n");
    return 2;
}

int said(const char *call, int result) {
    printf("%s returned %d\n", call, result);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "load" && argc <= 3) {
        char buf[512];
        int n = getCurrentLoadInfo(buf, sizeof buf, argc == 3);
        printf("getCurrentLoadInfo returned %d: \"%s\"\n", n, buf);
        return 0;
    }
    if (cmd == "bootloader" && argc == 2) {
        char buf[32];
        int rc = getBootLoaderInfo(buf, sizeof buf);
        printf("getBootLoaderInfo returned %d: \"%s\"\n", rc, buf);
        return 0;
    }
    if (cmd == "product" && argc == 2) {
        char *id = nullptr;
        int rc = getProductID(&id);
        printf("getProductID returned %d: \"%s\"\n", rc, id);
        return 0;
    }
    if (cmd == "memory" && argc == 2) {
        unsigned total = 0, used = 0, free = 0;
        int rc = getSystemMemory(&total, &used, &free);
        printf("getSystemMemory returned %d", rc);
        if (rc == 0) printf(": total %u, used %u, free %u bytes", total, used, free);
        printf("\n");
        return 0;
    }
    if (cmd == "mem-usage" && (argc == 3 || argc == 4)) {
        unsigned size = 0, resident = 0;
        int rc = getMemUsageByPid(argc == 4 ? argv[3] : nullptr,
                                  static_cast<unsigned>(strtoul(argv[2], nullptr, 10)), &size,
                                  &resident);
        printf("\ngetMemUsageByPid returned %d: size %u, resident %u pages\n", rc, size, resident);
        return 0;
    }
    if (cmd == "probe" && argc == 4)
        return said("isThisAddressDuplicate", isThisAddressDuplicate(argv[2], argv[3]));
    if (cmd == "check-network" && argc == 2)
        return said("checkNetworkStatus", checkNetworkStatus());
    if (cmd == "reset-network" && argc == 2) return said("sendResetNetwork", sendResetNetwork());
    if (cmd == "mac" && argc == 2) {
        char mac[13] = "";
        getWLANMacAddress(mac);
        printf("getWLANMacAddress wrote \"%s\"\n", mac);
        return 0;
    }
    if (cmd == "radio" && argc == 3)
        return said("incrWlanActiveTimeStatus", incrWlanActiveTimeStatus(atoi(argv[2])));
    return usage();
}
