// The peer's journal: one line per event, "KIND key=value ...", flushed at
// once so a test reads it while the peer runs. Sessions write from threads
// of their own, so every line is written under one lock.
#pragma once

#include <netinet/in.h>

#include <string>
#include <string_view>

namespace tftppeer {

void open_journal(const std::string &path);
void journal(const std::string &line);

// "127.0.0.1:4711"
std::string endpoint(const sockaddr_in &addr);
// Seconds on the monotonic clock, with microseconds.
std::string now_text();

}  // namespace tftppeer
