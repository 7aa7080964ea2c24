// The sandbox's syslog daemon: receives every message sent to /dev/log and
// appends it to a journal, one line per message:
//
//   PRIORITY <tab> SENDER-PID <tab> TAG <tab> TEXT
//
// PRIORITY is the message's facility and level as sent, TAG what stands
// before the first ": " (ident and, with LOG_PID, "[pid]"), TEXT the rest
// exactly as sent, with backslash, tab, newline and other control bytes
// written as \\, \t, \n and \xHH so that one message stays one line.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "testbed/common/journal_text.h"

namespace {

// "<PRI>Mmm dd hh:mm:ss TAG: TEXT" as the C library sends it.
std::string journal_line(std::string_view msg, pid_t sender) {
    int pri = -1;
    if (msg.size() > 2 && msg[0] == '<') {
        size_t close = msg.find('>');
        if (close != std::string_view::npos && close < 5) {
            pri = atoi(std::string(msg.substr(1, close - 1)).c_str());
            msg.remove_prefix(close + 1);
        }
    }
    // The time stamp is always 15 characters and a blank.
    if (msg.size() >= 16 && msg[3] == ' ' && msg[6] == ' ' && msg[9] == ':' && msg[15] == ' ')
        msg.remove_prefix(16);
    std::string_view tag;
    size_t colon = msg.find(": ");
    if (colon != std::string_view::npos) {
        tag = msg.substr(0, colon);
        msg.remove_prefix(colon + 2);
    }
    return std::to_string(pri) + '\t' + std::to_string(sender) + '\t' + testbed::text::escape(tag) + '\t' +
           testbed::text::escape(msg) + '\n';
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: syslog-sink SOCKET JOURNAL\n");
        return 2;
    }
    const char *socket_path = argv[1];
    FILE *journal = fopen(argv[2], "a");
    if (!journal) {
        perror(argv[2]);
        return 1;
    }
    setvbuf(journal, nullptr, _IONBF, 0);

    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path);
    unlink(socket_path);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // Bind under a temporary name and rename, so the socket appears only once
    // it is ready to receive.
    std::string tmp = std::string(socket_path) + ".new";
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", tmp.c_str());
    unlink(tmp.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        perror("syslog-sink: bind");
        return 1;
    }
    chmod(tmp.c_str(), 0666);
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (rename(tmp.c_str(), socket_path) < 0) {
        perror("syslog-sink: rename");
        return 1;
    }

    static char buf[65536];
    for (;;) {
        iovec iov{buf, sizeof buf};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &mh, 0);
        if (n < 0) continue;
        pid_t sender = 0;
        for (cmsghdr *c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred;
                memcpy(&cred, CMSG_DATA(c), sizeof cred);
                sender = cred.pid;
            }
        }
        std::string line = journal_line(std::string_view(buf, static_cast<size_t>(n)), sender);
        fputs(line.c_str(), journal);
    }
}
