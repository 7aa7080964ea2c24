// fetchd, the file fetch daemon: fetches the files other processes ask for
// on "/var/tmp/fetchdSock" from the TFTP servers of the wireless network's
// record, has signed and encrypted files verified by the security daemon,
// and answers with a status when asked to.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fetchd/daemon_state.h"
#include "fetchd/process_names.h"
#include "fetchd/request_loop.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "fetchd/signals.h"

namespace {

using namespace fetchd;

constexpr int kExitNoSocket = 2;
constexpr int kExitNoBuffer = 200;
constexpr pid_t kInit = 1;

// Only the owner (root) and its group may send requests: a request names
// the path the daemon writes.
constexpr mode_t kSocketUmask = 0117;

void writePidFile() {
    char path[64];
    snprintf(path, sizeof path, "%s/%s.pid", "/var/run", processNameTable[kPidFileModule]);
    FILE *f = fopen(path, "w");
    if (!f) {
        perror("Failed to open the syslog pid file\n");
        return;
    }
    fprintf(f, "%d", static_cast<int>(getpid()));
    fclose(f);
}

// Binds the request socket; 0 or the errno value.
int bindUnixSocket(int sock) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    static_assert(sizeof FETCHD_SOCK_PATH <= sizeof addr.sun_path);
    memcpy(addr.sun_path, FETCHD_SOCK_PATH, sizeof FETCHD_SOCK_PATH);
    unlink(FETCHD_SOCK_PATH);
    socklen_t len = static_cast<socklen_t>(strlen(FETCHD_SOCK_PATH) + 3);
    mode_t previous = umask(kSocketUmask);
    int rc = bind(sock, reinterpret_cast<sockaddr *>(&addr), len);
    int err = errno;
    umask(previous);
    return rc == 0 ? 0 : err;
}

}  // namespace

int main() {
    openlog("tftpd", LOG_CONS, LOG_USER);
    setTraceLevel();
    writePidFile();
    installSignalHandlers();
    syslog(LOG_NOTICE, "pid = %d \n", static_cast<int>(getpid()));

    requestSock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (requestSock < 0) exit(kExitNoSocket);
    if (int err = bindUnixSocket(requestSock); err != 0) exit(err);

    request = new (std::nothrow) FetchRequest{};
    if (!request) exit(kExitNoBuffer);

    setProgName("tftpcl");
    secReq_initClient();

    syslog(LOG_INFO, "successfully came up. Informing init to continue");
    kill(kInit, SIGCONT);
    requestLoop();
}
