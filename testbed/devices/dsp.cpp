// The DSP driver's timers ("/dev/misc/dsp"): timer queues, timers registered
// on them and armed in milliseconds, and expiries handed to the queue's
// waiter. Written from the driver's request layouts alone; a word is the
// processor's word, as wide as the addresses the records carry.
//
// Requests (argument records are words):
//   15 {0 0 0 0} -> a new queue id        16 {queue}: delete it, waking its waiter
//   10 {block, queue, callback, w1, w2, w3} -> word 0 := the new timer id
//   11 the timer id itself                12 {id, first ms, period ms, enable}
//   13 {queue} -> waits for an expiry: {callback, w1, id, block, 0, 0}, result
//      the queue id; -1 EIDRM once the queue is deleted
// An armed timer expires first ms after request 12, then every period ms
// (0: once). The journal has each request's words, their low 32 bits.
//
// Values:
//   dsp.record R W0 W1 W2 W3 W4 W5   the next request 13 answers R with these
//                                    words instead of an expiry (used once)
//   dsp.queue_delay MS               request 15 takes MS milliseconds
//   dsp.queue_hold 1                 request 15 waits until the value is 0
//   dsp.together 1                   timers armed while it is set count from
//                                    the first of them, and none expires
//                                    until it is 0: they start as one
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "testbed/devices/node.h"

namespace devices {
namespace {

using Word = uintptr_t;
using Clock = std::chrono::steady_clock;

struct Timer {
    Word block, queue, callback, w1;
    bool armed = false;
    Clock::time_point due;
    std::chrono::milliseconds period{0};
};

struct Driver {
    std::mutex lock;
    std::condition_variable changed;
    std::map<Word, bool> queues;  // the queues that exist
    std::map<Word, Timer> timers;
    Word next_queue = 0x51;
    Word next_timer = 0x100;
    // When the first timer armed under dsp.together was; unset without it.
    std::optional<Clock::time_point> together;
};

Driver &driver() {
    static Driver d;
    return d;
}

Words low_words(const Word *w, size_t n) {
    Words out;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>(w[i]));
    return out;
}

int fail(int error) {
    errno = error;
    return -1;
}

// A record the test asked for, once: true when it was there.
bool injected(const Node &node, Word *record, int &result) {
    auto w = value(node, "record");
    if (!w || w->size() < 7) return false;
    set_value(node, "record", {});
    result = static_cast<int>((*w)[0]);
    for (size_t i = 0; i < 6; ++i) record[i] = (*w)[i + 1];
    return true;
}

// Whether the test set key to a value other than 0.
bool set(const Node &node, const char *key) {
    auto v = value(node, key);
    return v && !v->empty() && (*v)[0] != 0;
}

// The queue's first timer that is due, or the time the next one is.
int wait_expiry(const Node &node, Word *record, Call &call) {
    Word queue = record[0];
    Driver &d = driver();
    std::unique_lock lock(d.lock);
    for (;;) {
        if (!d.queues.count(queue)) return fail(EIDRM);
        int result;
        if (injected(node, record, result)) {
            call.words = low_words(record, 6);
            return result;
        }
        auto now = Clock::now();
        // Every few milliseconds at least, to see a record the test set.
        auto until = now + std::chrono::milliseconds(5);
        if (set(node, "together")) {
            d.changed.wait_until(lock, until);
            continue;
        }
        d.together.reset();
        Timer *due = nullptr;
        Word due_id = 0;
        for (auto &[id, t] : d.timers) {
            if (!t.armed || t.queue != queue) continue;
            if (t.due <= now && (!due || t.due < due->due)) {
                due = &t;
                due_id = id;
            }
            if (t.due < until) until = t.due;
        }
        if (due) {
            Word out[6] = {due->callback, due->w1, due_id, due->block, 0, 0};
            memcpy(record, out, sizeof out);
            if (due->period.count() > 0)
                due->due += due->period;
            else
                due->armed = false;
            call.words = low_words(record, 6);
            return static_cast<int>(queue);
        }
        d.changed.wait_until(lock, until);
    }
}

int dsp_ioctl(const Node &node, unsigned long request, void *arg, Call &call) {
    Driver &d = driver();
    auto *w = static_cast<Word *>(arg);
    switch (request) {
        case 15: {
            call.words = low_words(w, 4);
            if (auto delay = value(node, "queue_delay"); delay && !delay->empty())
                std::this_thread::sleep_for(std::chrono::milliseconds((*delay)[0]));
            while (set(node, "queue_hold"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard lock(d.lock);
            Word id = d.next_queue++;
            d.queues[id] = true;
            return static_cast<int>(id);
        }
        case 16: {
            call.words = low_words(w, 1);
            std::lock_guard lock(d.lock);
            if (!d.queues.erase(w[0])) return fail(EINVAL);
            d.changed.notify_all();
            return 0;
        }
        case 10: {
            call.words = low_words(w, 6);
            std::lock_guard lock(d.lock);
            if (!d.queues.count(w[1])) return fail(EINVAL);
            Word id = d.next_timer++;
            d.timers[id] = Timer{w[0], w[1], w[2], w[3]};
            w[0] = id;
            return 0;
        }
        case 11: {
            Word id = reinterpret_cast<Word>(arg);
            call.words = {static_cast<uint32_t>(id)};
            std::lock_guard lock(d.lock);
            return d.timers.erase(id) ? 0 : fail(EINVAL);
        }
        case 12: {
            call.words = low_words(w, 4);
            std::lock_guard lock(d.lock);
            auto it = d.timers.find(w[0]);
            if (it == d.timers.end()) return fail(EINVAL);
            Timer &t = it->second;
            t.armed = (w[3] & 1) != 0;
            Clock::time_point from = Clock::now();
            if (!set(node, "together"))
                d.together.reset();
            else if (d.together)
                from = *d.together;
            else
                d.together = from;
            t.due = from + std::chrono::milliseconds(static_cast<uint32_t>(w[1]));
            t.period = std::chrono::milliseconds(static_cast<uint32_t>(w[2]));
            d.changed.notify_all();
            return 0;
        }
        case 13:
            return wait_expiry(node, w, call);
        default:
            return fail(ENOTTY);
    }
}

}  // namespace

extern const Node kDsp{"/dev/misc/dsp", "dsp", dsp_ioctl, nullptr, nullptr};

}  // namespace devices
