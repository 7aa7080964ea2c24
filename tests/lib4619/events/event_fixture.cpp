/*
 * Gives the event tests state that the receive thread writes and the test thread reads. Each
 * callback copies its event into a recorder under a mutex, and a test waiting for n events is
 * woken through the condition variable. The subscription's socket and mask are polled with atomic
 * loads instead. The fixture counts the process's threads before a test and, after unsubscribing,
 * expects the same count to return.
 */
#include "event_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace eventtest {

Recorder first_seen, second_seen;

void first_callback(EvMgrEvent *ev) {
    first_seen.add(ev);
}
void second_callback(EvMgrEvent *ev) {
    second_seen.add(ev);
}

void Recorder::add(const EvMgrEvent *ev) {
    Seen s;
    s.type = ev->type;
    s.count = ev->count;
    s.words.assign(ev->words, ev->words + ev->count);
    // The byte just past the last word: with count 2 that is offset 8, with count 0 the first byte
    // of words.
    s.terminated = reinterpret_cast<const char *>(ev->words)[4 * ev->count] == '\0';
    s.thread = static_cast<pid_t>(syscall(SYS_gettid));
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(s));
    cv_.notify_all();
}

std::vector<Seen> Recorder::events() {
    std::lock_guard lock(mutex_);
    return seen_;
}

bool Recorder::wait_for(size_t n, testbed::Duration timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return seen_.size() >= n; });
}

void Recorder::clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

StdoutCapture::StdoutCapture() {
    fflush(stdout);
    path_ = "/var/tmp/stdout." + std::to_string(getpid());
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Keeps the real standard output so the destructor can put it back on descriptor 1.
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
}

StdoutCapture::~StdoutCapture() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    unlink(path_.c_str());
}

std::string StdoutCapture::text() {
    fflush(stdout);
    return testbed::read_file(path_);
}

size_t thread_count() {
    size_t n = 0;
    DIR *d = opendir("/proc/self/task");
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

int socket_now() {
    return __atomic_load_n(&gEvmSocket_fd, __ATOMIC_SEQ_CST);
}
unsigned flags_now() {
    return __atomic_load_n(&gEvmFlag, __ATOMIC_SEQ_CST);
}

bool wait_unsubscribed(testbed::Duration timeout) {
    return testbed::wait_until([] { return socket_now() == -1 && flags_now() == 0; }, timeout);
}

bool wait_threads(size_t count, testbed::Duration timeout) {
    return testbed::wait_until([&] { return thread_count() == count; }, timeout);
}

void SubscriberTest::SetUp() {
    first_seen.clear();
    second_seen.clear();
    threads_ = thread_count();
}

void SubscriberTest::TearDown() {
    if (flags_now() != 0) unsubscribeFromEventManager(EVMGR_CLASS_MASK);
    EXPECT_TRUE(wait_threads(threads_)) << "a receive thread was left running";
}

int publish_from_child(int cls, const std::vector<int> &words, int flag) {
    auto child = testbed::Child::fork(
        [&] { return sendEventToEvMgr(cls, static_cast<int>(words.size()), words.data(), flag); });
    // An exit status holds only 8 bits, so a result of -3 arrives as 253 and the cast turns it
    // into -3 again.
    return static_cast<signed char>(child.wait());
}

}  // namespace eventtest
