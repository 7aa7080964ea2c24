// Stand-in for the handset's "/sbin/ping", as the network daemon starts it:
//
//   ping TARGET -b REQUESTER
//
// pings TARGET once with the real iputils ping and reports the outcome to
// the daemon with INETD_CMD_PING_RSP {22, ping's exit status (0 an answer
// came, 1 none, 2 an error)}, the requester id as mtype; a requester id of
// 0 gets no report. Exits with ping's status.
//
// Journal /var/log/testbed/ping, one line each:
//   start pid=P ppid=P sigblk=HEX sigign=HEX fds=LIST arg=HEX ...
//   result target=T status=S
//   report mtype=M value=V sent=0|-1
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testbed/common/inetd_wire.h"
#include "testbed/common/journal_text.h"
#include "testbed/common/process_view.h"

namespace inetd = testbed::inetd;

namespace {

constexpr const char kJournal[] = "/var/log/testbed/ping";

int ping_once(const char *target) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/usr/bin/ping", "ping", "-n", "-q", "-c", "1", "-W", "1", target,
              static_cast<char *>(nullptr));
        execl("/bin/ping", "ping", "-n", "-q", "-c", "1", "-W", "1", target,
              static_cast<char *>(nullptr));
        _exit(2);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string line = "start pid=" + std::to_string(getpid()) +
                       " ppid=" + std::to_string(getppid()) + " " + testbed::process::start_state();
    for (int i = 1; i < argc; ++i) line += " arg=" + testbed::text::hex(argv[i]);
    testbed::process::append_line(kJournal, line);
    if (argc != 4 || strcmp(argv[2], "-b") != 0) return 2;

    int status = ping_once(argv[1]);
    testbed::process::append_line(kJournal, std::string("result target=") +
                                                testbed::text::escape(argv[1]) +
                                                " status=" + std::to_string(status));
    long requester = atol(argv[3]);
    if (requester == 0) return status;
    inetd::Message m = inetd::message(requester, inetd::kPingRsp);
    inetd::put32(m.body + inetd::kPayload, static_cast<uint32_t>(status));
    int sent = inetd::send(m, inetd::kPayload + 4);
    testbed::process::append_line(kJournal, "report mtype=" + std::to_string(requester) +
                                                " value=" + std::to_string(status) +
                                                " sent=" + std::to_string(sent));
    return status;
}
