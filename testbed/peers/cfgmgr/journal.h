// The stand-in's journal: one tab-separated line per thing it saw or did,
// flushed at once so a test can read it while the stand-in runs.
//
//   connect  PID
//   frame    PID  TYPE  LEN  HEX-PAYLOAD      every frame received, as sent
//   reply    PID  TYPE  RESULT                 the reply to a request
//   bad      PID  REASON                       a frame that could not be read
//   close    PID
//   hold     SECTION  /  release  SECTION      semaphores taken on command
//
// PID is the client's, from its socket's credentials.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/peers/cfgmgr/frames.h"

namespace standin {

class Journal {
public:
    explicit Journal(const std::string &path);  // truncates
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    void connect(pid_t pid);
    void frame(pid_t pid, const Frame &f);
    void reply(pid_t pid, int32_t type, int32_t result);
    void bad(pid_t pid, std::string_view reason);
    void close(pid_t pid);
    void section(std::string_view what, int n);

private:
    void line(const std::string &text);
    FILE *out_ = nullptr;
};

// One journal line read back.
struct JournalEntry {
    std::string kind;
    std::vector<std::string> fields;
};
std::vector<JournalEntry> read_journal(const std::string &path);

// A frame line's payload bytes from its hex field.
std::vector<uint8_t> unhex(std::string_view hex);

// Plain words for a journaled frame: "configuration changed notice: event 7
// (syslog settings), no argument".
std::string describe_frame(int32_t type, const std::vector<uint8_t> &payload);

}  // namespace standin
