// The test side of the audio server stand-in (testbed/peers/audio): starts
// it, sets how it answers, reads its journal and the audio block, and runs
// library calls in a process of a chosen name (testbed/tools/audio-caller).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One request the stand-in read off a queue.
struct AudioRequestSeen {
    std::string queue;    // "request" or "tone"
    long type = 0;        // the message type: the sender's client id
    int event = 0;        // the request code
    size_t size = 0;      // bytes after the type word: 4 + the payload
    std::string payload;  // the bytes after the event word
    std::string block;    // the audio block's bytes 0..39 when it arrived ("" without a block)
    int32_t word(size_t i) const;          // payload word i, 0 past the end
    int32_t block_word(size_t off) const;  // the block's 32-bit value at off (< 40)
};

// One frame it read off the audio event FIFO "/var/tmp/audevque".
struct AudioEventSeen {
    bool bad = false;  // a header no frame can have: bytes is what was dropped
    int32_t type = 0;
    int32_t count = 0;
    std::string bytes;             // the whole frame, header included
    int32_t word(size_t i) const;  // payload word i, 0 past the end
};

// One answer it sent.
struct AudioAnswerSent {
    int queue = -1;
    long type = 0;
    std::string bytes;
};

class AudioStandin {
  public:
    // Starts the stand-in and waits until its block and queues stand.
    AudioStandin();
    AudioStandin(const AudioStandin &) = delete;
    AudioStandin &operator=(const AudioStandin &) = delete;
    ~AudioStandin();

    // One control line (see the stand-in), acknowledged before it returns.
    void control(const std::string &line);
    // "answer CODE OPTIONS": answer requests of code as options say.
    void answer(int code, const std::string &options = "") {
        control("answer " + std::to_string(code) + " " + options);
    }
    void silent(int code) { control("silent " + std::to_string(code)); }
    void release(int code) { control("release " + std::to_string(code)); }
    void poke(size_t offset, const std::string &bytes);
    void poke_word(size_t offset, int32_t value);
    // Returns once every frame written to the event FIFO before the call is
    // in the journal.
    void sync() { control("sync"); }
    void remove_block() { control("block remove"); }
    void create_block() { control("block create"); }
    void quit();

    int request_queue() const { return request_queue_; }
    int tone_queue() const { return tone_queue_; }

    // Journal positions, requests and answers after a mark.
    size_t mark() const;
    std::vector<AudioRequestSeen> requests(size_t mark = 0) const;
    std::vector<AudioAnswerSent> answers(size_t mark = 0) const;
    std::vector<AudioEventSeen> events(size_t mark = 0) const;
    // The journal lines after mark, "request"/"answer" first fields only, in order.
    std::vector<std::string> sequence(size_t mark = 0) const;
    bool wait_for_requests(size_t mark, size_t count, Duration timeout = 5000ms) const;
    bool wait_for_answers(size_t mark, size_t count, Duration timeout = 5000ms) const;
    // Sends a marker request (code 0 of the test bed, on the request queue
    // straight) and returns the requests before it: whatever the library sent
    // earlier has then been read.
    std::vector<AudioRequestSeen> requests_until_marker(size_t mark) const;

    // The audio block as it stands, read without its lock ("" with no block).
    static std::string block_bytes();
    static int32_t block_word(size_t offset);

  private:
    std::vector<std::vector<std::string>> lines() const;
    std::string dir_;
    std::string journal_;
    std::string control_;
    Child child_;
    int request_queue_ = -1;
    int tone_queue_ = -1;
};

// Runs testbed/tools/audio-caller with argv[0] set to name (the process name
// the library derives its client id and reply queue from) and args; its
// output lines go to out_file when that is not empty.
Child spawn_audio_caller(const std::string &name, const std::vector<std::string> &args,
                         const std::string &out_file = "");

}  // namespace testbed
