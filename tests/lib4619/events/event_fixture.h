// What the event client's tests share: callbacks that keep copies of what
// they were given, standard output captured, the process's thread count.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lib4619/events/events.h"
#include "testbed/lib/testbed.h"

namespace eventtest {

using namespace std::chrono_literals;

// One event as a callback saw it.
struct Seen {
    int32_t type = 0;
    int32_t count = 0;
    std::vector<int32_t> words;
    bool terminated = false;  // the zero byte after the words
    pid_t thread = 0;         // the thread the callback ran on
};

class Recorder {
  public:
    void add(const EvMgrEvent *ev);
    std::vector<Seen> events();
    // Waits until at least n events arrived.
    bool wait_for(size_t n, testbed::Duration timeout = 5000ms);
    void clear();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

extern Recorder first_seen, second_seen;
void first_callback(EvMgrEvent *ev);
void second_callback(EvMgrEvent *ev);

// Standard output of this process goes to a file while the object lives.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    std::string text();

  private:
    int saved_ = -1;
    std::string path_;
};

size_t thread_count();
// gEvmSocket_fd and gEvmFlag as the receive thread last left them.
int socket_now();
unsigned flags_now();
// Waits until the subscription has ended (socket -1, mask 0).
bool wait_unsubscribed(testbed::Duration timeout = 5000ms);
// Waits until the process runs count threads.
bool wait_threads(size_t count, testbed::Duration timeout = 5000ms);

// This process as a subscriber: each test starts with empty recorders and
// must leave no receive thread behind.
class SubscriberTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    size_t threads_ = 0;
};

// Publishes from a child process; the call's result.
int publish_from_child(int cls, const std::vector<int> &words, int flag);

}  // namespace eventtest
