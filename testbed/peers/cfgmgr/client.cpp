// cfg-client: a handset process that reads and changes settings through the
// library, for the simulated handset and for a person at a shell.
//
//   cfg-client show-syslog                 the syslog section as stored
//   cfg-client set-trace-level MODULE LEVEL
//   cfg-client set-language N               the misc settings' language choice
//   cfg-client show-profile INDEX           a network profile (4: the selected one)
#include <arpa/inet.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib4619/config/store.h"

namespace {

std::string address(uint32_t a) {
    char text[INET_ADDRSTRLEN];
    in_addr in{};
    in.s_addr = a;
    return inet_ntop(AF_INET, &in, text, sizeof text) ? text : "?";
}

int show_syslog() {
    SyslogSettings s{};
    int r = getSyslogSettings(&s);
    printf("getSyslogSettings returned %d\n", r);
    if (r != 1) return 1;
    printf("trace levels:");
    for (uint16_t level : s.traceLevel) printf(" %u", level);
    printf("\nlog file %.*s, %u files of %u KB, destination %u\n",
           static_cast<int>(sizeof s.logFilePath), s.logFilePath, s.numLogFiles, s.logFileSize,
           s.logDestination);
    return 0;
}

int set_trace_level(int module, int level) {
    if (module < 0 || module >= SYSLOG_MODULES || level < 0 || level > 0xFFFF) {
        fprintf(stderr, "cfg-client: module 0..%d, level 0..65535\n", SYSLOG_MODULES - 1);
        return 2;
    }
    SyslogSettings s{};
    if (getSyslogSettings(&s) != 1) return 1;
    printf("trace level of module %d: %u -> %d\n", module, s.traceLevel[module], level);
    s.traceLevel[module] = static_cast<uint16_t>(level);
    int r = setSyslogSettings(&s);
    printf("setSyslogSettings returned %d\n", r);
    return r == 1 ? 0 : 1;
}

int set_language(int n) {
    MiscSettings m{};
    if (getMiscSettings(&m) != 1) return 1;
    printf("language choice: %d -> %d\n", m.languageChoice, n);
    m.languageChoice = n;
    int r = setMiscSettings(&m);
    printf("setMiscSettings returned %d\n", r);
    return r == 1 ? 0 : 1;
}

int show_profile(int index) {
    NetworkProfile p{};
    int r = getNetworkProfile(&p, index);
    printf("getNetworkProfile(%d) returned %d\n", index, r);
    if (r != 1) return 1;
    printf("%s address %s, mask %s, gateway %s, TFTP %s%s, domain \"%.*s\"\n",
           p.useStaticIp ? "static" : "DHCP", address(p.ipAddress).c_str(),
           address(p.subnetMask).c_str(), address(p.gateways[0]).c_str(),
           address(p.tftpServers[0]).c_str(), p.useStaticTftp ? " (fixed)" : "",
           static_cast<int>(sizeof p.domainName), p.domainName);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    openlog("cfg-client", LOG_PID, LOG_USER);
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "show-syslog" && argc == 2) return show_syslog();
    if (cmd == "set-trace-level" && argc == 4) return set_trace_level(atoi(argv[2]), atoi(argv[3]));
    if (cmd == "set-language" && argc == 3) return set_language(atoi(argv[2]));
    if (cmd == "show-profile" && argc == 3) return show_profile(atoi(argv[2]));
    fprintf(stderr,
            "usage: cfg-client show-syslog | set-trace-level MODULE LEVEL | set-language N |\n"
            "                  show-profile INDEX\n");
    return 2;
}
