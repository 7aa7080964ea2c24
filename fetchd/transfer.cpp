#include "fetchd/transfer.h"

#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fetchd/daemon_state.h"
#include "fetchd/replies.h"
#include "fetchd/server_list.h"
#include "fetchd/signals.h"
#include "fetchd/trust.h"
#include "lib4619/gui/messaging.h"
#include "linkd/util/to_text.h"
#include "tftp/tftp_exit.h"

namespace fetchd {

namespace {

constexpr char kTftpPath[] = "/sbin/tftp";
constexpr int kDiskFullPauseSeconds = 4;
constexpr int kPhraseTftpTimeout = 419;  // "TFTP Timeout"

// Exit statuses of the transfer program that the loop acts on.
constexpr int kTftpOk = TFTP_EXIT_OK;
constexpr int kTftpFileNotFound = TFTP_EXIT_SERVER_ERROR + 1;  // TFTP error 1
constexpr int kTftpDiskFull = TFTP_EXIT_SERVER_ERROR + 3;      // TFTP error 3
constexpr int kTftpSystem = TFTP_EXIT_SYSTEM;
constexpr int kTftpTimeout = TFTP_EXIT_TIMEOUT;
// A child that could not execute the program ends as "No such user" does.
constexpr int kExecFailed = FETCH_NO_SUCH_USER;

bool timed_out(int state) {
    return state == kTftpSystem || state == kTftpTimeout;
}

// Appends the suffix of the secure mode to the remote name, or says why it
// cannot: a status, or 0 when the name now has it.
int add_suffix(char *srcFile, int secure) {
    const char *suffix = secure == 1 ? ".sgn" : ".enc.sgn";
    size_t len = strnlen(srcFile, FETCH_SRC_FILE_LEN);
    if (len + strlen(suffix) + 1 > FETCH_SRC_FILE_LEN) {
        syslog(LOG_ERR, "srcFile %s has no room for %s: file not requested \n", srcFile, suffix);
        return FETCH_BAD_ARGS;
    }
    memcpy(srcFile + len, suffix, strlen(suffix) + 1);
    if (secure == 1)
        syslog(LOG_NOTICE, "authenticated file approved - add .sgn -- %s  \n", srcFile);
    else
        syslog(LOG_NOTICE, "encrypted file approved - add .enc.sgn -- %s  \n", srcFile);
    return 0;
}

// Picks the remote name for what the classification c allows: 0, or the
// status that ends the request.
int choose_remote_name(char *srcFile, int secure, int c) {
    if (secure == 0) {
        syslog(LOG_NOTICE, "Non secure file requested  \n");
        return 0;
    }
    syslog(LOG_NOTICE, "Secure file requested \n");
    if (c == kSrvrNonSecure) {
        secureMode = 0;
        syslog(LOG_NOTICE, "Non secure file approved  -- %s  \n", srcFile);
        return 0;
    }
    if (secure == 1 || secure == 2) {
        int status = add_suffix(srcFile, secure);
        if (status != 0) secureMode = 0;
        return status;
    }
    syslog(LOG_NOTICE, "illegal value passed for secure - %ld, request a non-secure file  \n",
           static_cast<long>(secure));
    secureMode = 0;
    return 0;
}

// Starts the transfer program for server and waits for its result in
// transferState; false when it could not be forked.
bool run_tftp(uint32_t server, const char *srcFile, const char *dstFile, const char *priority) {
    char addr[FETCH_SERVER_ADDR_LEN];
    snprintf(addr, sizeof addr, "%s", ipToText(server));
    const char *argv[] = {kTftpPath, "-s", addr, srcFile, dstFile, priority, nullptr};

    transferState = kTransferRunning;
    // Every signal stays blocked until the child has dropped the daemon's
    // handlers: a SIGTERM meant for the child in between would otherwise only
    // be recorded by a handler that no longer runs the daemon, and tftp would
    // run on without it.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    pid_t pid = fork();
    if (pid != 0) sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        syslog(LOG_WARNING, "tftp fork failed : %m \n");
        transferState = FETCH_FORK_FAILED;
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to the exec. The reset ends
        // with an empty signal mask.
        reset_signals_in_child();
        close_range(3, ~0u, 0);
        execv(kTftpPath, const_cast<char *const *>(argv));
        _exit(kExecFailed);
    }
    transferPid = pid;
    // The SIGCHLD work runs inside wait_event, so a child that ended before
    // the first wait is seen there all the same.
    while (transferState == kTransferRunning) wait_event(-1, -1);
    syslog(LOG_DEBUG, "status = %d \n", transferState);
    return true;
}

void clear_marks(int (&perRequest)[MAX_TFTP_SERVERS]) {
    for (int slot = 0; slot < MAX_TFTP_SERVERS; ++slot) {
        perRequest[slot] = 0;
        timeoutMark[slot] = 0;
    }
}

}  // namespace

int processFileRequest(char *srcFile, const char *dstFile, int secure, int priority) {
    char priorityText[16];
    snprintf(priorityText, sizeof priorityText, "%d", priority);
    transferState = kTransferIdle;
    int perRequest[MAX_TFTP_SERVERS] = {};
    bool timedOut = false;
    bool diskFull = false;
    int k = 0;

    selectTftpServers();
    int c = lookupServersInCtl();
    if (c == kSrvrNotFound) {
        syslog(LOG_NOTICE, "TFTP servers not found in CTL list - file not requested \n");
        return FETCH_NOT_IN_CTL;
    }
    if (int status = choose_remote_name(srcFile, secure, c); status != 0) return status;

    while (k < MAX_TFTP_SERVERS && tftpList[k] != 0) {
        if (classification[k] == kSrvrNotFound || classification[k] == 0 || timeoutMark[k] != 0) {
            if (timeoutMark[k] == kTimedOut)
                syslog(LOG_DEBUG, "earlier request to server %s timedout. Try the next one",
                       ipToText(tftpList[k]));
            if (classification[k] == kSrvrNotFound)
                syslog(LOG_DEBUG, "server %s not in CTL. skip it", ipToText(tftpList[k]));
            ++k;
            continue;
        }
        ++k;
        syslog(LOG_DEBUG, "start tftp request, server %d - %s \n", k, ipToText(tftpList[k - 1]));
        if (!run_tftp(tftpList[k - 1], srcFile, dstFile, priorityText)) return FETCH_FORK_FAILED;

        switch (transferState) {
            case kTftpOk:
                return secure != 0 && c == kSrvrNonSecure ? FETCH_PLAIN_FOR_SECURE : FETCH_OK;
            case kTftpFileNotFound:
                clear_marks(perRequest);
                return FETCH_FILE_NOT_FOUND;
            case kTftpDiskFull:
                diskFull = true;
                if (wantReply) {
                    request->status = FETCH_DISK_FULL;
                    send_reply(Reply::disk_full);
                }
                break;
            case kTftpSystem:
            case kTftpTimeout:
                syslog(LOG_NOTICE, "request timed out \n");
                perRequest[k - 1] = kTimedOut;
                timeoutMark[k - 1] = kTimedOut;
                timedOut = true;
                break;
            default:
                return transferState;
        }

        if (timedOut && k == MAX_TFTP_SERVERS) {
            syslog(LOG_DEBUG, "tftperr timeout...  \n");
            timedOut = false;
            for (int j = 0; j < MAX_TFTP_SERVERS; ++j) {
                if (perRequest[j] != 0) continue;
                syslog(LOG_DEBUG, "clear list avail %d...  \n", j);
                timeoutMark[j] = 0;
                k = 0;
            }
        }
        if (diskFull) {
            syslog(LOG_DEBUG, "disk full...  \n");
            diskFull = false;
            clear_marks(perRequest);
            if (k == MAX_TFTP_SERVERS) {
                syslog(LOG_DEBUG, "disk full... k == MAX_TFTP_SERVERS \n");
                k = 0;
                syslog(LOG_DEBUG, "reset k ---> %d, sleep 4 secs ...  \n", k);
                pause_seconds(kDiskFullPauseSeconds);
            } else if (tftpList[k] == 0) {
                syslog(LOG_DEBUG, "disk full... only 1 server \n");
                if (k > 0) --k;
                pause_seconds(kDiskFullPauseSeconds);
            }
        }
    }

    if (timed_out(transferState)) {
        clear_marks(perRequest);
        if (transferState == kTftpTimeout) GUI_AddStatusMessage(kPhraseTftpTimeout, nullptr);
    }
    return transferState;
}

}  // namespace fetchd
