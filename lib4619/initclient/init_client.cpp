// The queue to init: opened once per process, one message per command.
#include "lib4619/initclient/init_client.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "lib4619/device/porting.h"
#include "lib4619/initclient/trace.h"

using l4619::initclient::Trace;

// What follows the message type is laid out the same on every processor;
// the type itself is a long, so it alone differs between host and handset.
static_assert(offsetof(InitCommand, messageType) == 0);
static_assert(offsetof(InitCommand, command) == sizeof(long) + 0);
static_assert(offsetof(InitCommand, length) == sizeof(long) + 4);
static_assert(offsetof(InitCommand, data) == sizeof(long) + 8);
static_assert(sizeof(InitCommand) == sizeof(long) + 40);

namespace {

constexpr const char kQueuePath[] = "/tmp/initmsgq";
constexpr size_t kSentSize = sizeof(InitCommand) - offsetof(InitCommand, command);
static_assert(kSentSize == 40);
constexpr long kSignalledType = 254;
constexpr int kMaxSends = 3;

// init's queue, -1 until it has been opened. Two threads may open it at
// once; both then store an identifier of the same queue.
std::atomic<int> initmsqid{-1};

}  // namespace

extern "C" {

L4619_API int init_clnt(void) noexcept {
    if (initmsqid.load() != -1) return 0;
    key_t key = ftok(kQueuePath, 0);
    if (key == -1) {
        int err = errno;
        Trace(LOG_ERR, "init_clnt: ftok(%s) failed, errno %d\n\r", kQueuePath, err);
        return err;
    }
    int id = msgget(key, 0);
    if (id < 0) {
        int err = errno;
        Trace(LOG_ERR, "init_clnt: msgget failed, msqkey<%s>, errno %d\n\r", kQueuePath, err);
        return err;
    }
    initmsqid.store(id);
    Trace(LOG_DEBUG, "init_clnt: msqkey <%s> initmsqid<%d>\n\r", kQueuePath, id);
    return 0;
}

L4619_API const InitCommand *dump_init_message(const InitCommand *message) noexcept {
    return message;
}

L4619_API int sendInitCmd(long messageType, int command, int length, const void *data) noexcept {
    int rc = init_clnt();
    if (rc != 0) {
        Trace(LOG_ERR, "Initialization Init event sub system  failed( ret=%d)\n", rc);
        return rc;
    }
    // A negative length would be copied as a huge one: refused like one.
    if (length > static_cast<int>(sizeof InitCommand{}.data) || length < 0) {
        Trace(LOG_ERR, "(sendInitCmd Event) data too big len=%d\n", length);
        return -1;
    }
    if (length > 0 && data == nullptr) {
        Trace(LOG_ERR, "(sendInitCmd Event) invalid arg\n");
        return -2;
    }

    InitCommand message{};
    message.messageType = messageType;
    message.command = command;
    message.length = length;
    if (length > 0) memcpy(message.data, data, static_cast<size_t>(length));
    dump_init_message(&message);

    // The send waits while init's queue is full. A signal that interrupts
    // that wait (the network daemon takes SIGCHLD on the thread that reports
    // to init) is no reason to lose the command: the send is made again.
    int id = initmsqid.load();
    for (int sends = 0;;) {
        if (msgsnd(id, &message, kSentSize, 0) == 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            errno = 0;
            if (++sends == kMaxSends) return 0;
            NU_Sleep_Usec(15);
            continue;
        }
        Trace(LOG_ERR, "sendInitCmd:msgsnd failed,errno %d\n\r", errno);
        return 0;
    }
    if (messageType == kSignalledType) {
        kill(1, SIGUSR1);
        Trace(LOG_DEBUG, "sendInitCmd :sending SIGUSR1 to init\n\r");
    }
    return 0;
}

}  // extern "C"
