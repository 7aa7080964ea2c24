// The user's keys to the Java VM: one datagram per key event.
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>

#include <cstring>

#include "lib4619/java/jvm_display.h"

namespace {

// Sends each key event to the VM as one 8-byte datagram, over a Unix socket opened on first use
// and kept in the caller's channel. The socket is not connected, so every send names the VM's
// path, and opening it succeeds even when no VM is listening. After a failed send the socket stays
// open for the next key.
constexpr const char kKeyboard[] = "/var/log/KEYBOARD";

// For the log only: a type other than 1 or 2 reads as REPEATED, while the datagram carries the
// number unchanged.
const char *type_name(int type) {
    if (type == JWC_KEY_PRESSED) return "PRESSED";
    if (type == JWC_KEY_RELEASED) return "RELEASE";
    return "REPEATED";
}

}  // namespace

int JwcGuiOpenKeyboardToJVM(JvmDisplayChannel *channel) noexcept {
    if (!channel) return -1;
    if (channel->keySocket != -1) return 0;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        syslog(LOG_ERR, "JwcGuiOpenKeyboardToJVM():socket()");
        return -1;
    }
    channel->keySocket = fd;
    return fd;
}

int JwcGuiSendKeyPressToJVM(JvmDisplayChannel *channel, int key, int type) noexcept {
    // Also turns away a null channel before keySocket is read.
    if (JwcGuiOpenKeyboardToJVM(channel) < 0) {
        syslog(LOG_DEBUG, "JwcGuiOpenKeyboardToJVM(): Initialization failed");
        return -1;
    }
    sockaddr_un vm{};
    vm.sun_family = AF_UNIX;
    static_assert(sizeof kKeyboard <= sizeof vm.sun_path);
    memcpy(vm.sun_path, kKeyboard, sizeof kKeyboard);
    JvmKeyEvent event{key, type};
    ssize_t sent = sendto(channel->keySocket, &event, sizeof event, MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr *>(&vm), sizeof vm);
    if (sent < 0) {
        syslog(LOG_ERR, "JwcGuiSendKeyPressToJVM():send():%m");
        return -1;
    }
    syslog(LOG_INFO, "JwcGuiSendKeyPressToJVM():key=%d is %s (PRESSED=1,RELEASE=2,REPEATED=3)", key,
           type_name(type));
    return static_cast<int>(sent);
}
