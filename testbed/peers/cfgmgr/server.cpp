/*
 * Runs a single-threaded poll loop over two listening sockets and the connections accepted from
 * them. Bytes from a client pass through its own frame reader, then the journal, then the
 * dispatcher, whose result, if there is one, is sent back as a reply. Bytes from a controller are
 * cut into lines, and each line runs a registered command. Commands run inside the loop and may
 * drain or drop clients, so the loop finds connections again by descriptor instead of keeping
 * positions in the lists.
 */
#include "testbed/peers/cfgmgr/server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace standin {

namespace {

// Written by the signal handler and read by the loop, hence volatile sig_atomic_t.
volatile sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

int listen_at(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket: " + std::string(strerror(errno)));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A socket file left by an earlier run would make bind fail with EADDRINUSE.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 || listen(fd, 16) < 0)
        throw std::runtime_error(path + ": " + strerror(errno));
    return fd;
}

// Repeats after partial sends and EINTR, and gives up silently on other errors. MSG_NOSIGNAL turns
// a vanished peer into an error return, where SIGPIPE would by default end the process.
void send_all(int fd, const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Splits at blanks only, and runs of blanks yield no empty words: " reply-to  5 0 " gives
// "reply-to", "5" and "0".
std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

Server::Server(Journal &journal, Dispatcher &dispatcher) : journal_(journal), dispatcher_(dispatcher) {}

Server::~Server() {
    for (auto &c : clients_) ::close(c.fd);
    for (auto &c : controllers_) ::close(c.fd);
    // The path is stored before listening is tried, so the descriptor, not the path, tells whether
    // there is a socket file to remove.
    if (client_listener_ >= 0) {
        ::close(client_listener_);
        unlink(client_path_.c_str());
    }
    if (control_listener_ >= 0) {
        ::close(control_listener_);
        unlink(control_path_.c_str());
    }
}

void Server::listen_clients(const std::string &path) {
    client_path_ = path;
    client_listener_ = listen_at(path);
    // Connecting to a Unix socket on Linux needs write permission on its file, and bind applies
    // the umask, so the mode is widened afterwards for clients of other users.
    chmod(path.c_str(), 0666);
}

void Server::listen_control(const std::string &path) {
    control_path_ = path;
    control_listener_ = listen_at(path);
}

void Server::add_command(const std::string &name, Command command) {
    commands_[name] = std::move(command);
}

void Server::accept_client() {
    int fd = accept4(client_listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies the peer's pid as it was at connect time; 0 stands for a failed lookup.
    pid_t pid = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
    clients_.push_back(Client{fd, pid, {}});
    journal_.connect(pid);
}

void Server::accept_controller() {
    int fd = accept4(control_listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) controllers_.push_back(Controller{fd, {}});
}

// Does one receive, then handles every whole frame it completed; a partial frame stays in the
// reader for the next call. On false the close is already journaled, but the caller must still
// close the descriptor and erase the entry.
bool Server::read_client(Client &c) {
    uint8_t buf[4096];
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        journal_.close(c.pid);
        return false;
    }
    c.reader.feed(buf, static_cast<size_t>(n));
    for (;;) {
        Frame f;
        std::string why;
        auto r = c.reader.next(f, why);
        if (r == FrameReader::Result::need_more) return true;
        if (r == FrameReader::Result::bad) {
            journal_.bad(c.pid, why);
            journal_.close(c.pid);
            return false;
        }
        journal_.frame(c.pid, f);
        if (auto result = dispatcher_.handle(c.pid, f)) {
            auto reply = encode_reply(*result);
            send_all(c.fd, reply.data(), reply.size());
            journal_.reply(c.pid, f.type, *result);
        }
    }
}

// Erases from clients_, as drop_clients does, so neither may be called while read_client still
// holds a reference to an element.
void Server::drain_clients() {
    for (size_t i = 0; i < clients_.size();) {
        pollfd p{clients_[i].fd, POLLIN, 0};
        // read_client returns true both after reading data and when there was none, so this
        // zero-timeout poll is what decides when to move on to the next client.
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!read_client(clients_[i])) {
                ::close(clients_[i].fd);
                clients_.erase(clients_.begin() + static_cast<long>(i));
            }
            continue;  // read this client again until it has nothing more
        }
        ++i;
    }
}

int Server::drop_clients(pid_t pid) {
    int dropped = 0;
    for (size_t i = 0; i < clients_.size();) {
        // One process may hold several connections, and all with its pid go. After an erase the
        // next client sits at the same index, so i advances only when an entry is kept.
        if (pid == 0 || clients_[i].pid == pid) {
            ::close(clients_[i].fd);
            journal_.close(clients_[i].pid);
            clients_.erase(clients_.begin() + static_cast<long>(i));
            ++dropped;
        } else {
            ++i;
        }
    }
    return dropped;
}

std::string Server::run_command(const std::string &line) {
    auto w = words(line);
    if (w.empty()) return "error empty command";
    auto it = commands_.find(w[0]);
    if (it == commands_.end()) return "error unknown command '" + w[0] + "'";
    return it->second(std::vector<std::string>(w.begin() + 1, w.end()));
}

bool Server::read_controller(Controller &c) {
    char buf[1024];
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    c.input.append(buf, static_cast<size_t>(n));
    size_t nl;
    // One receive may bring several commands or part of one; the unfinished rest waits in input.
    while ((nl = c.input.find('\n')) != std::string::npos) {
        std::string line = c.input.substr(0, nl);
        c.input.erase(0, nl + 1);
        std::string answer = run_command(line) + "\n";
        send_all(c.fd, answer.data(), answer.size());
    }
    // Whole lines are already removed here, so only an unfinished line counts towards the limit.
    return c.input.size() < 65536;  // a runaway controller is dropped
}

void Server::run() {
    // Stop signals are blocked everywhere but in the wait, so they can only
    // end the wait, never interrupt a half-handled frame.
    sigset_t stop_signals, wait_mask;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
    // Removed from the wait mask explicitly, in case the process was started with these signals
    // blocked.
    for (int s : {SIGTERM, SIGINT}) sigdelset(&wait_mask, s);
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    while (running_ && !stop_requested) {
        std::vector<pollfd> fds;
        if (client_listener_ >= 0) fds.push_back({client_listener_, POLLIN, 0});
        if (control_listener_ >= 0) fds.push_back({control_listener_, POLLIN, 0});
        size_t first_client = fds.size();
        for (auto &c : clients_) fds.push_back({c.fd, POLLIN, 0});
        size_t first_controller = fds.size();
        for (auto &c : controllers_) fds.push_back({c.fd, POLLIN, 0});

        // Swaps the mask and starts waiting in one atomic step. A stop signal that came after the
        // loop test is still pending, so it ends this wait with EINTR and the loop test then sees
        // the flag.
        int n = ppoll(fds.data(), fds.size(), nullptr, &wait_mask);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("ppoll: " + std::string(strerror(errno)));
        }

        // Collected first: handling may add or drop connections.
        std::vector<int> ready_clients, ready_controllers;
        for (size_t i = first_client; i < first_controller; ++i)
            if (fds[i].revents) ready_clients.push_back(fds[i].fd);
        for (size_t i = first_controller; i < fds.size(); ++i)
            if (fds[i].revents) ready_controllers.push_back(fds[i].fd);

        // Clients go before controllers, so frames found ready in this pass are handled before a
        // command runs.
        for (int fd : ready_clients) {
            for (size_t i = 0; i < clients_.size(); ++i) {
                if (clients_[i].fd != fd) continue;
                if (!read_client(clients_[i])) {
                    ::close(fd);
                    clients_.erase(clients_.begin() + static_cast<long>(i));
                }
                break;
            }
        }
        for (int fd : ready_controllers) {
            for (size_t i = 0; i < controllers_.size(); ++i) {
                if (controllers_[i].fd != fd) continue;
                if (!read_controller(controllers_[i])) {
                    ::close(fd);
                    controllers_.erase(controllers_.begin() + static_cast<long>(i));
                }
                break;
            }
        }
        // Must follow the order in which the listeners were pushed: with both open they are
        // entries 0 and 1, with only the control socket it is entry 0. Accepting last also keeps a
        // new connection from taking over a descriptor number still in the ready lists.
        size_t k = 0;
        if (client_listener_ >= 0 && fds[k++].revents) accept_client();
        if (control_listener_ >= 0 && fds[k].revents) accept_controller();
    }
}

}  // namespace standin
