// Test side of the call-processing stand-in (testbed/peers/callproc): starts
// it on its FIFOs and reads the frames it journaled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One frame as the stand-in read it.
struct CallprocFrame {
    std::string fifo;
    int32_t type = 0;
    int32_t count = 0;
    std::vector<int32_t> words;
    std::string bytes;  // the whole frame, header included
};

class Callproc {
  public:
    static constexpr const char *kFifo = "/var/tmp/skcpque";

    // Starts the stand-in reading fifos (the call-processing FIFO when none
    // is named) and returns once they are open.
    explicit Callproc(const std::vector<std::string> &fifos = {});
    Callproc(const Callproc &) = delete;
    Callproc &operator=(const Callproc &) = delete;
    // Ends it the orderly way when it still runs: its FIFOs go with it.
    ~Callproc();

    // Returns once every frame written to the FIFOs before the call is in the
    // journal.
    void sync();
    // The frames journaled so far (from mark on).
    std::vector<CallprocFrame> frames(size_t mark = 0) const;
    size_t mark() const { return frames().size(); }
    // Waits until count frames follow mark.
    bool wait_frames(size_t mark, size_t count, Duration timeout = 5000ms) const;
    // Lines of headers the stand-in could not follow.
    std::vector<std::string> bad_frames() const;
    void quit();

  private:
    void control(const std::string &line);
    std::vector<std::string> lines(const std::string &kind) const;

    std::string dir_, journal_;
    Child child_;
    unsigned syncs_ = 0;
};

}  // namespace testbed
