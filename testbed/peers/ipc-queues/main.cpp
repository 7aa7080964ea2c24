// Stand-in for the daemons reached through System V queues of fixed keys:
// the DNS daemon (key 8) and the neighbour-discovery daemon (commands on
// key 10, answers to requesters on key 9).
//
//   ipc-queue-standin NAME KEY [KEY...]
//
// creates each queue (owner and group only), reads every message sent to
// it and journals it; SIGTERM removes the queues and ends it.
//
// Journal /var/log/testbed/ipc-queues, one line each:
//   ready name=NAME key=K id=ID
//   message name=NAME key=K mtype=M size=N body=HEX   (the bytes after mtype)
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testbed/common/journal_text.h"
#include "testbed/common/process_view.h"

namespace {

constexpr const char kJournal[] = "/var/log/testbed/ipc-queues";

struct Queue {
    std::string name;
    long key;
    int id;
};

void *read_queue(void *arg) {
    const Queue &q = *static_cast<const Queue *>(arg);
    struct {
        long mtype;
        char body[8192];
    } m;
    for (;;) {
        ssize_t n = msgrcv(q.id, &m, sizeof m.body, 0, MSG_NOERROR);
        if (n < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        testbed::process::append_line(
            kJournal,
            "message name=" + q.name + " key=" + std::to_string(q.key) +
                " mtype=" + std::to_string(m.mtype) + " size=" + std::to_string(n) +
                " body=" + testbed::text::hex(std::string(m.body, static_cast<size_t>(n))));
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: ipc-queue-standin NAME KEY [KEY...]\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    std::vector<Queue> queues;
    queues.reserve(static_cast<size_t>(argc));
    for (int i = 2; i < argc; ++i) {
        long key = strtol(argv[i], nullptr, 0);
        int id = msgget(static_cast<key_t>(key), IPC_CREAT | 0660);
        if (id < 0) {
            perror("msgget");
            return 1;
        }
        queues.push_back({argv[1], key, id});
    }
    for (auto &q : queues) {
        pthread_t t;
        pthread_create(&t, nullptr, read_queue, &q);
        testbed::process::append_line(kJournal, "ready name=" + q.name +
                                                    " key=" + std::to_string(q.key) +
                                                    " id=" + std::to_string(q.id));
    }
    int sig;
    sigwait(&stop, &sig);
    for (auto &q : queues) msgctl(q.id, IPC_RMID, nullptr);
    return 0;
}
