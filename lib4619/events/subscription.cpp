// The process's subscription: one connection to the event manager, one
// receive thread, one mask.
//
// The receive thread reads from a duplicate of the subscription socket that
// only it closes, so a descriptor number that unsubscribing frees (and a new
// subscription may be given) is never read or closed by a thread of an
// earlier subscription. Unsubscribing does not cancel the thread: it shuts
// the connection down, which ends the thread's read, and the thread leaves
// quietly once its callback, which may hold the caller's locks, has
// returned. A thread whose connection fails ends the subscription only while
// it is still the current one.
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

#include "lib4619/events/connect.h"
#include "lib4619/events/events.h"
#include "lib4619/events/frame.h"

extern "C" {
L4619_API int gEvmSocket_fd = -1;
L4619_API unsigned int gEvmFlag = 0;
L4619_API pthread_t gEvmThread_id = 0;
}

namespace {

using l4619::events::Received;
using Callback = void (*)(EvMgrEvent *);

// gEvmSocket_fd and gEvmFlag stay plain variables for their outside readers;
// inside they are read and written atomically.
std::atomic_ref<int> socket_fd() {
    return std::atomic_ref<int>(gEvmSocket_fd);
}
std::atomic_ref<unsigned> flags() {
    return std::atomic_ref<unsigned>(gEvmFlag);
}

struct Session {
    int own_fd;  // the thread's duplicate of the socket; the thread closes it
    int socket;  // the subscription socket, the value of gEvmSocket_fd
    Callback callback;
    std::atomic<bool> stopping{false};  // unsubscribed: leave without a word
};

// Subscribing and unsubscribing run one at a time, connection and
// registration exchange included, so two first subscriptions cannot both
// connect.
std::mutex subscribe_mutex;

// Guards which session is current and the change of gEvmSocket_fd between
// the subscribing threads and the receive thread. Never held while a
// callback runs or while a read waits: an ending receive thread and a direct
// msgHandler call never wait for a registration exchange.
std::mutex state_mutex;
Session *current = nullptr;

Session *new_session(int socket, Callback callback) {
    int own = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    auto *s = new (std::nothrow) Session{own, socket, callback};
    if (!s) close(own);
    return s;
}

void receive_loop(Session *s) {
    for (;;) {
        EvMgrEvent *ev = nullptr;
        Received got = l4619::events::receive_frame(s->own_fd, &ev);
        if (got.status != Received::kOk || s->stopping.load()) {
            if (!s->stopping.load()) l4619::events::report(got);
            free(ev);
            break;
        }
        // The mask is read anew for every event: a later subscription widens
        // it for this callback too.
        if (static_cast<unsigned>(ev->type) & flags().load()) s->callback(ev);
        free(ev);
    }
    {
        std::lock_guard lock(state_mutex);
        if (current == s) {
            // The connection was lost: the subscription ends with it.
            current = nullptr;
            close(s->socket);
            socket_fd().store(-1);
            flags().store(0);
        }
    }
    close(s->own_fd);
    delete s;
}

void *receive_thread(void *arg) {
    // Nobody joins the thread: its resources go back as soon as it ends.
    pthread_detach(pthread_self());
    receive_loop(static_cast<Session *>(arg));
    return nullptr;
}

// Starts the receive thread of a new connection and makes it the current
// subscription: 0, or -4 with the connection closed, since without a thread
// it serves nothing and the next subscription starts afresh. Caller holds
// state_mutex.
int start_session(int fd, Callback callback) {
    Session *s = new_session(fd, callback);
    pthread_t thread;
    if (!s || pthread_create(&thread, nullptr, receive_thread, s) != 0) {
        if (s) {
            close(s->own_fd);
            delete s;
        }
        close(fd);
        return -4;
    }
    gEvmThread_id = thread;
    current = s;
    socket_fd().store(fd);
    return 0;
}

// Connects (when not connected) and starts the thread, then widens the mask.
int subscribe(unsigned mask, Callback callback, bool with_ack) {
    unsigned m = mask & EVMGR_CLASS_MASK;
    if (m == 0) return -3;
    std::lock_guard serial(subscribe_mutex);
    if (socket_fd().load() < 0) {
        // Only subscribing makes gEvmSocket_fd valid, and subscribing is
        // serialised: it stays -1 while the connection is made.
        int fd = -1;
        if (l4619::events::connect_manager(with_ack, &fd) != 0) return -1;
        std::lock_guard lock(state_mutex);
        if (int rc = start_session(fd, callback); rc != 0) return rc;
        flags().fetch_or(m);
        return 0;
    }
    // Under state_mutex, so a receive thread ending meanwhile clears the
    // mask after this, not before.
    std::lock_guard lock(state_mutex);
    flags().fetch_or(m);
    return 0;
}

}  // namespace

extern "C" {

L4619_API int subscribeToEventManager(unsigned mask, void (*callback)(EvMgrEvent *event)) noexcept {
    return subscribe(mask, callback, false);
}

L4619_API int subscribeToEventManagerWithAck(unsigned mask,
                                             void (*callback)(EvMgrEvent *event)) noexcept {
    return subscribe(mask, callback, true);
}

L4619_API int unsubscribeFromEventManager(unsigned mask) noexcept {
    unsigned m = mask & EVMGR_CLASS_MASK;
    std::lock_guard serial(subscribe_mutex);
    std::lock_guard lock(state_mutex);
    if (m == 0 || (flags().load() & m) == 0) return -3;
    if ((flags().fetch_and(~m) & ~m) != 0) return 0;

    int fd = socket_fd().exchange(-1);
    bool stop_failed = false;
    if (current) {
        current->stopping.store(true);
        // Ends the thread's read; the duplicate it reads from shares the
        // connection.
        stop_failed = shutdown(fd, SHUT_RDWR) != 0;
        current = nullptr;
    }
    bool close_failed = fd >= 0 && close(fd) != 0;
    if (stop_failed) return -6;
    return close_failed ? -5 : 0;
}

L4619_API int msgRecv(EvMgrEvent **event) noexcept {
    Received got = l4619::events::receive_frame(socket_fd().load(), event);
    l4619::events::report(got);
    return got.status == Received::kOk ? 0 : -2;
}

L4619_API void *msgHandler(void *callback) noexcept {
    Session *s;
    {
        std::lock_guard lock(state_mutex);
        int fd = socket_fd().load();
        if (fd < 0) return nullptr;
        s = new_session(fd, reinterpret_cast<Callback>(callback));
        if (!s) return nullptr;
        if (!current) current = s;
    }
    receive_loop(s);
    return nullptr;
}

}  // extern "C"
