/*
 * Starts a program with pipes on its standard input, output and error, feeds and drains them from
 * one poll loop, then reaps it and hands back a CommandResult. openssl() puts the program name
 * before the arguments and takes the same path. A program that cannot be started ends in an
 * exception; one that runs and fails is told by its status. TempDir stands apart and ties a
 * folder's life to an object's.
 */
#include "testbed/lib/openssl_cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char **environ;

namespace testbed {

namespace {

// A closed end holds -1, so closing it twice does nothing. O_CLOEXEC keeps these descriptors out
// of the started program, which gets dup2 copies without that flag at 0, 1 and 2.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe2(fd, O_CLOEXEC) < 0) throw std::runtime_error("pipe2 failed");
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void close_end(int i) {
        if (fd[i] >= 0) close(fd[i]);
        fd[i] = -1;
    }
};

}  // namespace

CommandResult run_command(const std::vector<std::string> &argv, std::string_view input) {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + strerror(spawned));
    // The parent must drop its copies of the child's ends: while it held a write end of out or
    // err, reading them would not reach end of file.
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);

    // Feed and drain together, so that neither side waits on a full pipe.
    signal(SIGPIPE, SIG_IGN);
    CommandResult r;
    size_t fed = 0;
    if (input.empty()) in.close_end(1);
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        // An end already closed is -1 here; poll skips it and leaves its revents 0.
        pollfd fds[3] = {{in.fd[1], POLLOUT, 0}, {out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            ssize_t n = write(in.fd[1], input.data() + fed, input.size() - fed);
            if (n > 0) fed += static_cast<size_t>(n);
            // A write error means the child stopped reading; its output is still drained.
            if (n < 0 || fed == input.size()) in.close_end(1);
        }
        for (int i = 1; i < 3; ++i) {
            if (!fds[i].revents) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 1 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            else
                (i == 1 ? out : err).close_end(0);
        }
    }
    in.close_end(1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 yields 128 + 9 = 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

CommandResult openssl(const std::vector<std::string> &args, std::string_view input) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, input);
}

TempDir::TempDir() {
    // mkdtemp fills in the X's in place, so this has to be a writable array.
    char name[] = "/tmp/handset-test.XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testbed
