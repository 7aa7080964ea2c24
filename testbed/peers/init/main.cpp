// Process 1 of the sandbox. Creates init's command queue, starts the
// sandbox's command, reaps every orphan that the namespace hands to it, and
// ends with the command's exit status (which takes the rest of the namespace
// with it).
//
// Everything init is told is journaled, one line each, to the file named by
// TESTBED_INIT_JOURNAL (default /var/log/testbed/init):
//
//   queue id=ID key=0xKEY                 the queue exists (again)
//   command size=N type=T command=C length=L body=HEX
//                                         one message; HEX is all N bytes after
//                                         the message type, as received
//   signal signo=S name=NAME pid=P code=C value=V
//                                         a signal and its sender
//   held / released                       the queue reader stopped or resumed
//
// A test stops the queue reader with the real-time signal SIGRTMIN carrying
// the value 1 (sigqueue) and resumes it with the value 2, so it can fill
// init's queue or order what a sender does around a blocked send.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kQueuePath[] = "/tmp/initmsgq";
constexpr long kWakeType = 0x7fffffff;  // never a command: only wakes the reader
constexpr int kHold = 1, kRelease = 2;

// The message as init receives it: the System V type, then the command body.
// Body offsets: 0 command, 4 length, 8 data (32 bytes); 40 bytes are sent.
struct Received {
    long mtype;
    unsigned char body[8192];
};

int journal_fd = -1;
pthread_mutex_t journal_mutex = PTHREAD_MUTEX_INITIALIZER;

__attribute__((format(printf, 1, 2))) void journal(const char *format, ...) {
    char line[20000];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(line, sizeof line - 1, format, ap);
    va_end(ap);
    if (n < 0) return;
    size_t len =
        static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
    line[len++] = '\n';
    pthread_mutex_lock(&journal_mutex);
    if (journal_fd >= 0 && write(journal_fd, line, len) < 0) {
    }
    pthread_mutex_unlock(&journal_mutex);
}

int32_t le32(const unsigned char *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// The queue, and whether its reader is to stand still.
pthread_mutex_t queue_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t queue_cond = PTHREAD_COND_INITIALIZER;
int queue_id = -1;
bool held = false;

int create_queue() {
    int fd = open(kQueuePath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    key_t key = ftok(kQueuePath, 0);
    if (key == -1) {
        fprintf(stderr, "init-standin: ftok(%s): %s\n", kQueuePath, strerror(errno));
        return -1;
    }
    int id = msgget(key, IPC_CREAT | 0666);
    if (id < 0) {
        fprintf(stderr, "init-standin: msgget: %s\n", strerror(errno));
        return -1;
    }
    journal("queue id=%d key=0x%x", id, static_cast<unsigned>(key));
    return id;
}

void journal_message(const Received &m, size_t size) {
    static const char digits[] = "0123456789abcdef";
    char hex[2 * sizeof m.body + 1];
    for (size_t i = 0; i < size; ++i) {
        hex[2 * i] = digits[m.body[i] >> 4];
        hex[2 * i + 1] = digits[m.body[i] & 15];
    }
    hex[2 * size] = '\0';
    int command = size >= 4 ? le32(m.body) : 0;
    int length = size >= 8 ? le32(m.body + 4) : 0;
    journal("command size=%zu type=%ld command=%d length=%d body=%s", size, m.mtype, command,
            length, hex);
}

void *read_queue(void *) {
    static Received m;
    for (;;) {
        pthread_mutex_lock(&queue_mutex);
        if (held) {
            journal("held");
            while (held) pthread_cond_wait(&queue_cond, &queue_mutex);
            journal("released");
        }
        int id = queue_id;
        pthread_mutex_unlock(&queue_mutex);

        ssize_t n = msgrcv(id, &m, sizeof m.body, 0, MSG_NOERROR);
        if (n >= 0) {
            if (m.mtype != kWakeType) journal_message(m, static_cast<size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        // Someone removed the queue: init makes a new one, as a rebooted
        // init would; senders that kept the old identifier now fail.
        int fresh = create_queue();
        pthread_mutex_lock(&queue_mutex);
        queue_id = fresh;
        pthread_mutex_unlock(&queue_mutex);
        if (fresh < 0) return nullptr;
    }
}

void set_held(bool hold) {
    pthread_mutex_lock(&queue_mutex);
    held = hold;
    int id = queue_id;
    pthread_cond_broadcast(&queue_cond);
    pthread_mutex_unlock(&queue_mutex);
    if (hold) {
        // The reader may sit in msgrcv: one message of a type no sender uses
        // brings it round to see the hold.
        struct {
            long mtype;
            char body[1];
        } wake{kWakeType, {0}};
        msgsnd(id, &wake, 0, IPC_NOWAIT);
    }
}

int exit_status(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return 1;
}

pid_t start(char **argv, const sigset_t &old_mask) {
    pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        execvp(argv[0], argv);
        fprintf(stderr, "init-standin: cannot run %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    return pid;
}

const char *signal_name(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "SIGRT";
    const char *abbrev = sigabbrev_np(sig);
    return abbrev ? abbrev : "?";
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    if (first < argc && strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) {
        fprintf(stderr, "usage: init-standin [--] CMD [ARG...]\n");
        return 2;
    }

    // Signals are taken synchronously, so the sender of each is known. The
    // queue reader inherits the mask: every signal comes to this thread.
    sigset_t mask, old_mask;
    sigfillset(&mask);
    sigprocmask(SIG_BLOCK, &mask, &old_mask);

    const char *journal_path = getenv("TESTBED_INIT_JOURNAL");
    if (!journal_path) journal_path = "/var/log/testbed/init";
    journal_fd = open(journal_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);

    // The queue exists before anything that might send to it runs.
    queue_id = create_queue();
    pthread_t reader;
    if (queue_id >= 0) pthread_create(&reader, nullptr, read_queue, nullptr);

    pid_t command = start(argv + first, old_mask);
    if (command < 0) {
        perror("init-standin: fork");
        return 1;
    }

    for (;;) {
        siginfo_t info;
        int sig = sigwaitinfo(&mask, &info);
        if (sig < 0) continue;
        journal("signal signo=%d name=%s pid=%d code=%d value=%d", sig, signal_name(sig),
                static_cast<int>(info.si_pid), info.si_code, info.si_value.sival_int);
        if (sig == SIGCHLD) {
            int wstatus;
            pid_t pid;
            while ((pid = waitpid(-1, &wstatus, WNOHANG)) > 0) {
                if (pid == command) return exit_status(wstatus);
            }
        } else if (sig == SIGRTMIN && info.si_code == SI_QUEUE) {
            if (info.si_value.sival_int == kHold) set_held(true);
            if (info.si_value.sival_int == kRelease) set_held(false);
        } else if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT) {
            // Sent from outside the sandbox (ctest's time-out, a person's ^C):
            // pass it on to the command.
            if (info.si_pid == 0) kill(command, sig);
        }
    }
}
