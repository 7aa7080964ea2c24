// The commands that start a program: a TFTP transfer, a ping, the SIGINFO
// stub thread.
#include <pthread.h>
#include <sys/wait.h>
#include <syslog.h>

#include <string>

#include "linkd/child.h"
#include "linkd/daemon_state.h"
#include "linkd/inetd_common.h"
#include "linkd/inetd_decode.h"
#include "linkd/inetd_handlers.h"
#include "linkd/lifecycle.h"
#include "linkd/signals.h"

namespace linkd {

namespace {

constexpr const char *kTftp = "/sbin/tftp";
constexpr const char *kPing = "/sbin/ping";
constexpr int kStatusCannotStart = 8;  // tftp's status when it cannot be started
constexpr int kStatusKilled = 12;      // ... when a signal ended it
constexpr int kStatusNoFork = 13;      // ... and when it cannot be forked
constexpr int kPingFailed = 1;

bool refused_as_option(const char *caller, const char *what, const std::string &text) {
    if (!readAsOption(text)) return false;
    syslog(LOG_ERR, "%s(): %s \"%.64s\" begins with '-': refused\n", caller, what, text.c_str());
    return true;
}

void reply(int queue, long requester, int32_t code, int32_t value, const char *caller) {
    InetdCmdReply r{};
    r.mtype = requester;
    r.code = code;
    r.value = value;
    sendOnQueue(queue, &r, INETD_CMD_REPLY_LEN, caller);
}

}  // namespace

void inetdTftpCmd(const ReceivedCmd &cmd) {
    TftpRequest r = tftpRequest(cmd);
    std::string &id = r.requesterId, &text16 = r.text16, &text24 = r.text24;
    std::string &server = r.server, &remote = r.remoteFile, &local = r.localPath;
    const int requester = requesterNumber(id);
    if (refused_as_option("inetdTftpCmd", "server", server) ||
        refused_as_option("inetdTftpCmd", "remote file", remote) ||
        refused_as_option("inetdTftpCmd", "local path", local)) {
        // A requester waits for the outcome: a transfer that never ran.
        if (requester != 0)
            reply(queueIds.tftpRsp, requester, INETD_CMD_TFTPRSP, kStatusCannotStart,
                  "inetdTftpCmd");
        return;
    }

    syslog(LOG_INFO, "execl( %s, %s, %s %s %s %s pid=%s)", kTftp, kTftp, "-s", server.c_str(),
           remote.c_str(), local.c_str(), id.c_str());

    // A requester hears of a transfer that never ran from here; of one that
    // ran, from tftp itself, whose report this daemon forwards.
    InetdCmdReply cannot_start{};
    cannot_start.mtype = requester;
    cannot_start.code = INETD_CMD_TFTPRSP;
    cannot_start.value = kStatusCannotStart;
    ExecFailureMessage notice{queueIds.tftpRsp, &cannot_start, INETD_CMD_REPLY_LEN};

    char *argv[] = {const_cast<char *>(kTftp),
                    const_cast<char *>("-s"),
                    server.data(),
                    remote.data(),
                    local.data(),
                    id.data(),
                    text16.data(),
                    text24.data(),
                    nullptr};
    ChildProgram program;
    program.path = kTftp;
    program.argv = argv;
    program.execFailureStatus = kStatusCannotStart;
    if (requester != 0) program.onExecFailure = &notice;
    ChildStart c = startChild(program);
    if (c.pid > 0) {
        // tftp tells its requester the outcome itself, unless a signal
        // ends it first: then the requester hears it from here.
        adoptChild(c.pid, [requester, pid = c.pid](int status) {
            if (!WIFSIGNALED(status)) return;
            syslog(LOG_WARNING, "inetdTftpCmd(): %s pid=%d ended by signal %d\n", kTftp,
                   static_cast<int>(pid), WTERMSIG(status));
            if (requester != 0)
                reply(queueIds.tftpRsp, requester, INETD_CMD_TFTPRSP, kStatusKilled,
                      "inetdTftpCmd");
        });
        return;
    }
    if (c.forkError && requester != 0)
        reply(queueIds.tftpRsp, requester, INETD_CMD_TFTPRSP, kStatusNoFork, "inetdTftpCmd");
}

void inetdPingCmd(const ReceivedCmd &cmd) {
    PingRequest r = pingRequest(cmd);
    std::string &id = r.requesterId, &target = r.target;
    const int requester = requesterNumber(id);
    if (refused_as_option("inetdPingCmd", "target", target)) {
        if (requester != 0)
            reply(queueIds.pingRsp, requester, INETD_CMD_PING_RSP, kPingFailed, "inetdPingCmd");
        return;
    }

    char *argv[] = {const_cast<char *>(kPing), target.data(), const_cast<char *>("-b"), id.data(),
                    nullptr};
    ChildProgram program;
    program.path = kPing;
    program.argv = argv;
    program.execFailureStatus = 8;
    ChildStart c = startChild(program);
    if (c.pid > 0) {
        adoptChild(c.pid);
        return;
    }
    if (c.forkError && requester != 0)
        reply(queueIds.pingRsp, requester, INETD_CMD_PING_RSP, kPingFailed, "inetdPingCmd");
}

void inetdSiginfoCmd(const ReceivedCmd &) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attr, siginfoThrd, nullptr) != 0)
        syslog(LOG_WARNING, "inetdSiginfoCmd(): no thread\n");
    pthread_attr_destroy(&attr);
}

}  // namespace linkd
