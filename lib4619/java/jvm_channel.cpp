// The command channel to the Java VM: one TCP connection per command.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "lib4619/common/unique_fd.h"
#include "lib4619/java/jvm_commands.h"

namespace {

// The VM takes a moment between commands; every command waits this long
// first, whole even when a signal arrives meanwhile.
void pause_before_command() {
    timespec left{0, 50 * 1000 * 1000};
    while (nanosleep(&left, &left) < 0 && errno == EINTR) {
    }
}

// The command as a terminated text for the log lines.
struct CommandText {
    CommandText(const char *command, int length) {
        size_t n = strnlen(command, static_cast<size_t>(length));
        if (n > sizeof text - 1) n = sizeof text - 1;
        memcpy(text, command, n);
        text[n] = '\0';
    }
    char text[JWC_CMD_SIZE];
};

}  // namespace

int JwcGuiSendCmdToJVM(const char *command, int length) noexcept {
    pause_before_command();
    if (!command || length < 0) {
        syslog(LOG_ERR, "JwcGuiSendCmdToJVM(): no command to send");
        return -1;
    }
    CommandText shown(command, length);
    syslog(LOG_DEBUG, "JwcGuiSendCmdToJVM(%s):%d", shown.text, length);

    l4619::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        syslog(LOG_ERR, "LOGerr LIBJWC - JwcGuiSendCmdToJVM():socket():%m");
        return -1;
    }
    sockaddr_in vm{};
    vm.sin_family = AF_INET;
    vm.sin_port = htons(JWC_CMD_PORT);
    vm.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd.get(), reinterpret_cast<const sockaddr *>(&vm), sizeof vm) < 0) {
        syslog(LOG_ERR, "JwcGuiSendCmdToJVM():connect():%m");
        return -1;
    }
    // A VM that went away meanwhile must not take the caller with it
    // (MSG_NOSIGNAL: no SIGPIPE).
    ssize_t sent;
    do {
        sent = send(fd.get(), command, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        syslog(LOG_ERR, "JwcGuiSendCmdToJVM():send():%m");
        return -1;
    }
    syslog(LOG_INFO, "LOGINFO - LIBJWC - JwcGuiSendCmdToJVM(%s):sent %d bytes", shown.text,
           static_cast<int>(sent));
    return 0;
}
