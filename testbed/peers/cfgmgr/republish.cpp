#include "testbed/peers/cfgmgr/republish.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace standin {

namespace {

constexpr const char kEventFifo[] = "/var/tmp/evmgrque";
constexpr int32_t kConfigClass = 64;
// A change of a network profile other than the selected one is told to the
// manager only; no process acts on it, so it is never broadcast.
constexpr int32_t kNoticeOnlyCode = 0;

// Notice payload words: 0 event code, 1 hasArg, 2 arg.
std::vector<int32_t> event_words(const Frame &notice) {
    std::vector<int32_t> words{notice.word(0)};
    if (notice.word(1) == 1) words.push_back(notice.word(2));
    words.push_back(0);  // the flag
    return words;
}

void put_le32(std::string &out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out += static_cast<char>(u >> (8 * i));
}

// "sent", or why not.
std::string publish(const std::vector<int32_t> &words) {
    std::string frame;
    put_le32(frame, kConfigClass);
    put_le32(frame, static_cast<int32_t>(words.size()));
    for (int32_t w : words) put_le32(frame, w);
    int fd = open(kEventFifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("failed:") + strerror(errno);
    ssize_t n = write(fd, frame.data(), frame.size());
    int err = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(frame.size()))
        return std::string("failed:") + (n < 0 ? strerror(err) : "short write");
    return "sent";
}

}  // namespace

void add_republisher(Dispatcher &dispatcher, Journal &journal, const bool &enabled) {
    dispatcher.add_notice_hook([&journal, &enabled](pid_t sender, const Frame &notice) {
        if (!enabled || notice.word(0) == kNoticeOnlyCode) return;
        auto words = event_words(notice);
        journal.republish(sender, kConfigClass, words, publish(words));
    });
}

}  // namespace standin
