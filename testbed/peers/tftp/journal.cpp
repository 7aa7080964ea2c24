/*
 * Appends event lines to one stdio stream shared by the whole process. open_journal has to run
 * before the first journal call, since the stream is null until then.
 */
#include "testbed/peers/tftp/journal.h"

#include <arpa/inet.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tftppeer {

namespace {
FILE *out = nullptr;
std::mutex lock;
}  // namespace

void open_journal(const std::string &path) {
    // Mode "w" empties a journal left by an earlier run.
    out = fopen(path.c_str(), "w");
    if (!out) {
        perror(path.c_str());
        exit(1);
    }
}

void journal(const std::string &line) {
    std::lock_guard<std::mutex> hold(lock);
    fputs(line.c_str(), out);
    fputc('\n', out);
    fflush(out);
}

std::string endpoint(const sockaddr_in &addr) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
}

std::string now_text() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char text[32];
    // Zero-padding keeps the fraction decimal: 5000 ns is 5 microseconds, written ".000005".
    snprintf(text, sizeof text, "%lld.%06ld", static_cast<long long>(ts.tv_sec), ts.tv_nsec / 1000);
    return text;
}

}  // namespace tftppeer
