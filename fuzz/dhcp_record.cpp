// Fuzz target: a DHCP client's network record file, "/etc/dhcpc/tiwlan0.cfg",
// any bytes of any length, read as linkd reads it and made into what linkd
// does with a record: the client script's environment, the state's name and
// the status bits in the log; and the same record as the client reports it
// on the command queue (INETD_CMD_DHCP_INFO, then its SIGIPCFG notice),
// dispatched by the command thread's own dispatch.
//
// Whatever the bytes: a file that is not one whole record is refused, with
// what it held and zeros after it; every entry of the environment is "NAME=VALUE" inside its
// 256 bytes, the domain name is the field's text up to its NUL or its end,
// the address lists hold only dotted addresses; a reported record is the
// wireless record afterwards, byte for byte.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/store.h"
#include "fuzz/support/world.h"
#include "linkd/client_script.h"
#include "linkd/daemon_state.h"
#include "linkd/dhcp_status.h"
#include "linkd/inetd_decode.h"
#include "linkd/inetd_server.h"

namespace {

constexpr pid_t kWlanClient = 0x7ffffff0;
constexpr size_t kEntries = 30;

bool dotted_list(const std::string &text) {
    size_t start = 0;
    for (;;) {
        size_t end = text.find(' ', start);
        std::string one = text.substr(start, end == std::string::npos ? end : end - start);
        in_addr a;
        if (inet_aton(one.c_str(), &a) == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::string value_of(const linkd::ScriptEnvironment &env, const std::string &name) {
    for (size_t i = 0; i < env.size(); ++i) {
        std::string e = env.at(i);
        if (e.compare(0, name.size() + 1, name + "=") == 0) return e.substr(name.size() + 1);
    }
    return "(none)";
}

void send_command(int32_t code, const void *payload, size_t size) {
    unsigned char body[4 + sizeof(NetworkConfigRecord)] = {};
    memcpy(body, &code, 4);
    memcpy(body + 4, payload, size);
    linkd::inetdDispatchCmd(linkd::receivedCommand(kWlanClient, body, 4 + size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/etc", "/tmp", "/var"});
    if (!fuzz::make_config_store()) return 1;
    fuzz::make_folders("/var/tmp");
    linkd::wlanClientPid.store(kWlanClient);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::put_file("/etc/dhcpc/tiwlan0.cfg", data, size, 0644)) return 0;
    NetworkConfigRecord rec;
    const int rc = readNetworkConfig(&rec, "tiwlan0");
    FUZZ_PROMISE(rc == (size >= sizeof rec ? 0 : -1));
    // A short file's bytes, zeros after them.
    unsigned char expected[sizeof rec] = {};
    memcpy(expected, data, std::min(size, sizeof rec));
    FUZZ_PROMISE(memcmp(&rec, expected, sizeof rec) == 0);

    const char *state = linkd::paddedStateName(rec.dhcpState);
    FUZZ_PROMISE(strlen(state) < 32);
    if (linkd::dhcpStateName(rec.dhcpState)) FUZZ_PROMISE(strlen(state) == 14);
    linkd::logDhcpStatusBits(rec.statusBits);

    linkd::ScriptEnvironment env(kEntries);
    FUZZ_PROMISE(!env.empty());
    const char *reason = linkd::dhcpStateName(rec.dhcpState);
    FUZZ_PROMISE(linkd::fillScriptEnvironment(env, &rec, "tiwlan0", reason ? reason : "UNKNOWN"));
    FUZZ_PROMISE(env.size() <= kEntries && env.vector()[env.size()] == nullptr);
    for (size_t i = 0; i < env.size(); ++i) {
        const char *entry = env.at(i);
        FUZZ_PROMISE(strnlen(entry, linkd::ScriptEnvironment::kEntrySize) <
                     linkd::ScriptEnvironment::kEntrySize);
        FUZZ_PROMISE(strchr(entry, '=') != nullptr && entry[0] != '=');
        FUZZ_PROMISE(env.vector()[i] == entry);
    }
    const std::string domain(rec.domainName, strnlen(rec.domainName, sizeof rec.domainName));
    FUZZ_PROMISE(value_of(env, "new_domain_name") == domain);
    FUZZ_PROMISE(dotted_list(value_of(env, "new_ip_address")));
    FUZZ_PROMISE(dotted_list(value_of(env, "new_subnet_mask")));
    if (rec.router != 0) FUZZ_PROMISE(dotted_list(value_of(env, "new_routers")));
    if (rec.dnsServers[0] != 0) FUZZ_PROMISE(dotted_list(value_of(env, "new_domain_name_servers")));

    // The client reports it and says that the address changed.
    send_command(INETD_CMD_DHCP_INFO, &rec, sizeof rec);
    const NetworkConfigRecord now = linkd::wlan_record();
    FUZZ_PROMISE(memcmp(&now, &rec, sizeof rec) == 0);
    const int32_t sigIpCfg = 28;
    send_command(INETD_CMD_SIGNAL, &sigIpCfg, sizeof sigIpCfg);
    return 0;
}
