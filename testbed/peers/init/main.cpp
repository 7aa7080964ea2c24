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
//   signal signo=S name=NAME pid=P code=C value=V queues=LETTERS threads=N
//                                         a signal and its sender; LETTERS
//                                         names the queues ftok("/tmp", 'a'
//                                         to 'l') that existed when it came
//                                         ("-": none) and N the sender's
//                                         thread count (0: unknown)
//   held / released                       the queue reader stopped or resumed
//   published class=256 words=5,1 result=R
//                                         init's "network services brought
//                                         down" event went to the event
//                                         manager (R: 0, or the errno)
//
// A test steers it with the real-time signal SIGRTMIN and a value
// (sigqueue): 1 stops the queue reader and 2 resumes it, so it can fill
// init's queue or order what a sender does around a blocked send; 3
// publishes the class-256 event {5, 1} at once; 4 makes init answer every
// "network down" command (type 254, command 128) with {5, 1}, as the
// handset's init does once it has stopped the network services, and 5
// stops that.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kQueuePath[] = "/tmp/initmsgq";
constexpr long kWakeType = 0x7fffffff;  // never a command: only wakes the reader
constexpr int kHold = 1, kRelease = 2, kPublishDown = 3, kAnswerDown = 4, kQuietDown = 5;
constexpr const char kEventFifo[] = "/var/tmp/evmgrque";
constexpr long kNetworkType = 254;
constexpr int kNetworkDown = 128;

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
std::atomic<bool> answer_down{false};

void put32(unsigned char *at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

// {5, 1} on class 256, framed as every event is: class, count (the words
// and the flag), the words, the flag 0; one write to the event FIFO.
void publish_services_down() {
    unsigned char frame[20];
    put32(frame, 256);
    put32(frame + 4, 3);
    put32(frame + 8, 5);
    put32(frame + 12, 1);
    put32(frame + 16, 0);
    int result = 0;
    int fd = open(kEventFifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || write(fd, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame))
        result = errno;
    if (fd >= 0) close(fd);
    journal("published class=256 words=5,1 result=%d", result);
}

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
            if (m.mtype == kWakeType) continue;
            journal_message(m, static_cast<size_t>(n));
            if (answer_down && m.mtype == kNetworkType && n >= 4 && le32(m.body) == kNetworkDown)
                publish_services_down();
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

// The queues of the daemons' table that exist now, by letter.
void existing_queues(char (&out)[16]) {
    size_t n = 0;
    for (char letter = 'a'; letter <= 'l'; ++letter)
        if (msgget(ftok("/tmp", letter), 0) != -1) out[n++] = letter;
    if (n == 0) out[n++] = '-';
    out[n] = '\0';
}

// The "Threads:" count of a process's status, 0 when unknown.
int thread_count(pid_t pid) {
    if (pid <= 0) return 0;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE *f = fopen(path, "re");
    if (!f) return 0;
    char line[256];
    int threads = 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "Threads:", 8) == 0) threads = atoi(line + 8);
    fclose(f);
    return threads;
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
        char queues[16];
        existing_queues(queues);
        journal("signal signo=%d name=%s pid=%d code=%d value=%d queues=%s threads=%d", sig,
                signal_name(sig), static_cast<int>(info.si_pid), info.si_code,
                info.si_value.sival_int, queues, thread_count(info.si_pid));
        if (sig == SIGCHLD) {
            int wstatus;
            pid_t pid;
            while ((pid = waitpid(-1, &wstatus, WNOHANG)) > 0) {
                if (pid == command) return exit_status(wstatus);
            }
        } else if (sig == SIGRTMIN && info.si_code == SI_QUEUE) {
            if (info.si_value.sival_int == kHold) set_held(true);
            if (info.si_value.sival_int == kRelease) set_held(false);
            if (info.si_value.sival_int == kPublishDown) publish_services_down();
            if (info.si_value.sival_int == kAnswerDown) answer_down = true;
            if (info.si_value.sival_int == kQuietDown) answer_down = false;
        } else if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT) {
            // Sent from outside the sandbox (ctest's time-out, a person's ^C):
            // pass it on to the command.
            if (info.si_pid == 0) kill(command, sig);
        }
    }
}
