// One wrapper per command init takes.
#include <syslog.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib4619/initclient/init_client.h"
#include "lib4619/initclient/trace.h"

using l4619::initclient::Trace;

namespace {

// Message types: init is woken with SIGUSR1 after a 254 message only.
constexpr long kSignalled = 254;
constexpr long kQuiet = 255;

enum Command : int {
    kPowerOnKey = 8,
    kNetworkUp = 16,
    kShutdown = 32,  // also a restart
    kNetworkDown = 128,
    kPowerDownKey = 256,
    kReset = 512,
    kUpgrade = 1024,
    kCharging = 2048,
};

// The network record: the interface name cut to 10 characters in a 12-byte
// zero-filled field, then the sender's process id.
struct NetworkData {
    char interfaceName[12];
    int32_t pid;
};
// The record goes out as raw bytes, so its layout must hold no padding, and it has to fit the 32
// data bytes of an InitCommand.
static_assert(sizeof(NetworkData) == 16);
static_assert(offsetof(NetworkData, pid) == 12);
constexpr size_t kNameChars = 10;

int32_t own_pid() {
    return static_cast<int32_t>(getpid());
}

// Sends a command whose data is the sender's pid.
int send_with_pid(long type, int command) {
    int32_t pid = own_pid();
    return sendInitCmd(type, command, sizeof pid, &pid);
}

// The failure line most wrappers share.
int report(int rc) {
    if (rc != 0) Trace(LOG_ERR, "sending cmd to init failed( ret=%d)\n", rc);
    return rc;
}

}  // namespace

extern "C" {

L4619_API int SendNetworkEventToInit(const char *interfaceName, int state) noexcept {
    if (interfaceName == nullptr) {
        Trace(LOG_ERR, "Invalid interface name\n");
        return 22;
    }
    Trace(LOG_DEBUG, "SendNetworkEventToInit ifname=%s, network st=%d\n", interfaceName, state);
    // Zeroing first terminates the name: at most 10 of its 12 bytes are filled below. "wlan0"
    // fills 5 and leaves 7 zero.
    NetworkData data{};
    memcpy(data.interfaceName, interfaceName, strnlen(interfaceName, kNameChars));
    data.pid = own_pid();
    // Only state 1 counts as up and goes out as type 255, command 16. Every other state, negative
    // ones included, goes out as type 254, command 128, after which init is signalled.
    bool up = state == 1;
    return report(
        sendInitCmd(up ? kQuiet : kSignalled, up ? kNetworkUp : kNetworkDown, sizeof data, &data));
}

L4619_API int SendUpgradeEventToInit(void) noexcept {
    Trace(LOG_DEBUG, "SendUpgradeEventToInit.....\n");
    Trace(LOG_DEBUG, "SendUpgradeEventToInit.(pid=%d)....\n", own_pid());
    // Folds every error of sendInitCmd, whether an errno or a negative code, into -4. A failed
    // msgsnd still ends as 0 here, because sendInitCmd only logs it.
    return report(send_with_pid(kSignalled, kUpgrade)) != 0 ? -4 : 0;
}

L4619_API int SendResetEventToInit(void) noexcept {
    Trace(LOG_ERR, "******Sending Reset  event to Init*****\n");
    return report(send_with_pid(kSignalled, kReset));
}

L4619_API int SendShutdownEventToInit(void) noexcept {
    Trace(LOG_ERR, "*****Process [pid=%d] Sending shutdown event to Init*****\n", own_pid());
    // The cookie has to be in place before init hears of the shutdown, as init may act on the
    // command at once. Its result is ignored, so a failed write doesn't hold the shutdown back.
    SetPowerOffCookie();
    int rc = send_with_pid(kSignalled, kShutdown);
    if (rc != 0) Trace(LOG_ERR, "sending Shutdown cmd to init failed( ret=%d)\n", rc);
    return rc;
}

L4619_API int SendRestartEventToInit(void) noexcept {
    Trace(LOG_ERR, "******Sending Restart event to Init*****\n");
    // Type, command and data are the same as for a shutdown. What sets a restart apart on this
    // side is that no power-off cookie is written before it.
    int rc = send_with_pid(kSignalled, kShutdown);
    if (rc != 0) Trace(LOG_ERR, "sending Restart  cmd to init failed( ret=%d)\n", rc);
    return rc;
}

L4619_API int SendPowerOnKeyEventToInit(void) noexcept {
    Trace(LOG_ERR, "SendPowerOnKeyEventToInit.....\n");
    // A NULL data pointer passes sendInitCmd's check because the length is 0.
    return report(sendInitCmd(kQuiet, kPowerOnKey, 0, nullptr));
}

L4619_API int SendPowerDownKeyEventToInit(void) noexcept {
    Trace(LOG_ERR, "SendPowerDownKeyEventToInit.....\n");
    return report(sendInitCmd(kSignalled, kPowerDownKey, 0, nullptr));
}

L4619_API int SendBatteryChargingUpdateEventToInit(int charging) noexcept {
    if (charging == 0) Trace(LOG_ALERT, "******Sending  Charging disconnect event to Init*****\n");
    Trace(LOG_DEBUG, "SendBatteryChargingUpdateEventToInit(%d)\n", charging);
    // A fixed-width copy keeps the data at 4 bytes, as the message layout expects.
    int32_t value = charging;
    return report(sendInitCmd(kQuiet, kCharging, sizeof value, &value));
}

}  // extern "C"
