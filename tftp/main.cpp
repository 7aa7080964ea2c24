// "/sbin/tftp": reads one file from a TFTP server into a local file and
// reports the result as its exit status (and, for a requester that came
// through linkd, in one message on linkd's command queue).
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tftp/command_line.h"
#include "tftp/local_file.h"
#include "tftp/requester.h"
#include "tftp/resolve.h"
#include "tftp/settings.h"
#include "tftp/tftp_exit.h"
#include "tftp/transfer.h"

namespace {

using namespace tftp;

constexpr uint16_t kTftpPort = 69;

// Writes past 8 MiB fail (EFBIG) instead of killing the process.
void limit_file_size() {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = kMaxFileSize;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        printf("tftp: setrlimit on fsize failed : errno=%d \n", errno);
}

void usage() {
    printf(" \n");
    printf("   TFTP: usage - tftp -s address srcFile dstFile \n");
    printf("\ttftpAddr = address of tftp server - ex: 10.1.1.1 \n");
    printf("\tsrcFile  = file to be retrieved - ex: hxpxxx.cnf.xml \n");
    printf("\tdstFile  = filename in VYU file system - ex: /bin/hxpxxx.cnf.xml \n");
    printf(" \n");
}

// Everything after the command line was read: the transfer and its end.
int transfer(const CommandLine &cl, const char *prog, int tos) {
    Transfer t;
    t.sock.reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!t.sock) {
        int err = errno;
        syslog(LOG_ERR, "socket() open failed : %m \n");
        fprintf(stderr, "%s: socket open failed : %s \n", prog, strerror(err));
        return err;
    }
    if (setsockopt(t.sock.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos) < 0)
        syslog(LOG_WARNING, "setsockopt(IP_TOS=0x%x) failed: %m", static_cast<unsigned>(tos));

    printf("TFTP Address=%s\n", cl.server);
    if (!cl.srcFile || !cl.dstFile) {
        fprintf(stderr, "%s: destination filename not specified \n", prog);
        return TFTP_EXIT_USAGE;
    }
    // A new file belongs to whoever runs the program, unless fetchd gave a
    // priority: then to root.
    uid_t owner = cl.hasPriority ? 0 : geteuid();
    gid_t group = cl.hasPriority ? 0 : getegid();
    if (cl.priority != 0) nice(cl.priority);
    syslog(LOG_DEBUG, "process priority=%d", cl.priority);

    LocalFile file;
    std::string path = local_path(cl.dstFile, cl.srcFile);
    if (int err = file.open(path); err != 0) {
        errno = err;
        syslog(LOG_WARNING, "File %s open failed : %m \n", path.c_str());
        fprintf(stderr, "%s: file %s open failed : %s \n", prog, path.c_str(), strerror(err));
        return TFTP_EXIT_SYSTEM;
    }

    uint32_t addr = resolveTftpServer(cl.server);
    if (addr == 0) return TFTP_EXIT_RESOLVE;
    t.server.sin_family = AF_INET;
    t.server.sin_port = htons(kTftpPort);
    t.server.sin_addr.s_addr = addr;

    printf("Requesting %s from %s \n", cl.srcFile, cl.server);
    send_request(t, cl.srcFile);
    int status = receive_file(t, file, prog);
    if (status == TFTP_EXIT_OK && !file.existed() && file.set_owner(owner, group) != 0) {
        syslog(LOG_WARNING, "chown failed : %m \n");
        status = TFTP_EXIT_SYSTEM;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const char *prog = argv[0] ? argv[0] : "tftp";
    openlog("tftp", LOG_CONS | LOG_NDELAY, LOG_USER);
    setTraceLevel();
    limit_file_size();
    int tos = setSockTos(-1);

    if (argc < 3) {
        usage();
        return TFTP_EXIT_USAGE;
    }
    CommandLine cl = parse_command_line(argc, argv);
    if (cl.form == CommandLine::Form::unknown_option) return TFTP_EXIT_USAGE;
    if (cl.form == CommandLine::Form::no_server) {
        usage();
        return TFTP_EXIT_USAGE;
    }
    int status = transfer(cl, prog, tos);
    fflush(stdout);
    send_status_response(cl.requester, status);
    return status;
}
