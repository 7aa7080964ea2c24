// cfg-client: a handset process that reads and changes settings through the
// library, for the simulated handset and for a person at a shell.
//
//   cfg-client show-syslog                 the syslog section as stored
//   cfg-client set-trace-level MODULE LEVEL
//   cfg-client set-language N               the misc settings' language choice
//   cfg-client show-profile INDEX           a network profile (4: the selected one)
//   cfg-client show-wlan INDEX              a WLAN profile and its name (4: the selected one)
//   cfg-client set-wlan INDEX NAME SSID     renames a WLAN profile and changes its SSID
//   cfg-client set-prompted 0|1             the misc settings' prompted-credentials flag
//   cfg-client prompt-login USER PASSWORD   what the credentials prompt does: profile 0
//                                           gets them, the user joins the recent users
//                                           (each entry with the prefix "|")
//   cfg-client show-users                   the recent-user list (clears the prompted
//                                           credentials)
#include <arpa/inet.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib4619/config/store.h"
#include "lib4619/config/userlist.h"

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

// Passwords are never shown, only how long they are.
void print_wlan(const WlanProfile &p, const char *name) {
    if (name) printf("profile %d is \"%.*s\"\n", p.number, 64, name);
    printf("SSID \"%.*s\", security mode %d\n", static_cast<int>(sizeof p.ssid), p.ssid,
           p.securityMode);
    printf("user name \"%.*s\", password of %zu characters\n", static_cast<int>(sizeof p.userName),
           p.userName, strnlen(p.password, sizeof p.password));
    if (p.securityMode == WLAN_SEC_CERTIFICATE)
        printf("certificate source %d: %.*s and %.*s\n", p.certSource,
               static_cast<int>(sizeof p.certFile), p.certFile, static_cast<int>(sizeof p.keyFile),
               p.keyFile);
}

int show_wlan(int index) {
    WlanProfile p{};
    char name[64] = {};
    int r = getWlanProfileNew(&p, name, index);
    printf("getWlanProfileNew(%d) returned %d\n", index, r);
    if (r != 1) return 1;
    print_wlan(p, name);
    return 0;
}

int set_wlan(int index, const char *name, const char *ssid) {
    WlanProfile p{};
    if (getWlanProfileNew(&p, nullptr, index) != 1) return 1;
    snprintf(p.ssid, sizeof p.ssid, "%s", ssid);
    int r = setWlanProfileNew(&p, name, index);
    printf("setWlanProfileNew(%d) returned %d\n", index, r);
    return r == 1 ? 0 : 1;
}

int set_prompted(int on) {
    MiscSettings m{};
    if (getMiscSettings(&m) != 1) return 1;
    m.promptedCredentials = on;
    int r = setMiscSettings(&m);
    printf("prompted credentials %s: setMiscSettings returned %d\n", on ? "on" : "off", r);
    return r == 1 ? 0 : 1;
}

int prompt_login(const char *user, const char *password) {
    WlanProfile p{};
    if (getWlanProfileNew(&p, nullptr, 0) != 1) return 1;
    snprintf(p.userName, sizeof p.userName, "%s", user);
    snprintf(p.password, sizeof p.password, "%s", password);
    int r = setWlanProfileNew(&p, nullptr, 0);
    printf("setWlanProfileNew(0) returned %d; the caller's copy:\n", r);
    print_wlan(p, nullptr);
    int u = setUserList("|");
    printf("setUserList returned %d\n", u);
    return r == 1 && u == 1 ? 0 : 1;
}

int show_users() {
    char text[USER_LIST_TEXT_SIZE];
    // The entries carry their prefix "|", which parts them.
    int n = getUserList(text, "|");
    printf("getUserList returned %d: \"%s\"\n", n, text);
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
    if (cmd == "show-wlan" && argc == 3) return show_wlan(atoi(argv[2]));
    if (cmd == "set-wlan" && argc == 5) return set_wlan(atoi(argv[2]), argv[3], argv[4]);
    if (cmd == "set-prompted" && argc == 3) return set_prompted(atoi(argv[2]));
    if (cmd == "prompt-login" && argc == 4) return prompt_login(argv[2], argv[3]);
    if (cmd == "show-users" && argc == 2) return show_users();
    fprintf(stderr,
            "usage: cfg-client show-syslog | set-trace-level MODULE LEVEL | set-language N |\n"
            "                  show-profile INDEX | show-wlan INDEX | set-wlan INDEX NAME SSID |\n"
            "                  set-prompted 0|1 | prompt-login USER PASSWORD | show-users\n");
    return 2;
}
