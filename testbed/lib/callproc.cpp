/*
 * Starts a child that reads frames from FIFOs and rebuilds those frames from the text journal it
 * writes. Commands go one way through a control FIFO, so a caller that needs to know the child has
 * caught up writes its frames, calls sync and then reads them. Lines are filtered by kind before
 * they are counted, so a mark here is a number of frames, not of journal lines.
 */
#include "testbed/lib/callproc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"

namespace testbed {

namespace {

constexpr const char *kControl = "/var/tmp/testbed-callproc";

// The value of key=... in a journal line; "" when absent.
std::string field(const std::string &line, const std::string &key) {
    // Tokens end at white space, so a value cannot contain any. The equals sign is part of the
    // match, which keeps the key type from matching a token such as typed=3.
    std::istringstream in(line);
    std::string token;
    while (in >> token)
        if (token.rfind(key + "=", 0) == 0) return token.substr(key.size() + 1);
    return {};
}

}  // namespace

Callproc::Callproc(const std::vector<std::string> &fifos) {
    char tmpl[] = "/var/tmp/testbed-callproc.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    journal_ = dir_ + "/journal";
    std::vector<std::string> argv = {program("callproc-standin"), "--journal", journal_};
    for (const auto &f : fifos) {
        argv.push_back("--fifo");
        argv.push_back(f);
    }
    child_ = Child::spawn(argv);
    // A child that exits ends the wait early; the second look at the journal then tells a real
    // start from an exit or a timeout.
    if (!wait_until([&] { return !lines("ready").empty() || !child_.running(); }, 10000ms) ||
        lines("ready").empty())
        throw std::runtime_error("the call-processing stand-in did not come up");
}

Callproc::~Callproc() {
    if (child_.running()) {
        // quit throws when the control line cannot be sent, and an exception leaving a destructor
        // would end the test process.
        try {
            quit();
        } catch (...) {
        }
    }
}

// Returns once the line is in the FIFO, without waiting for the child to act on it; sync and quit
// add their own waits.
void Callproc::control(const std::string &line) {
    int fd = open(kControl, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("the call-processing stand-in's control FIFO is not open");
    std::string l = line + "\n";
    bool whole = write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    close(fd);
    if (!whole) throw std::runtime_error("call-processing stand-in: control line not sent");
}

void Callproc::sync() {
    // The token is new for each call, for example 812-3 for the third sync in process 812, so an
    // older sync line cannot satisfy the wait.
    std::string token = std::to_string(getpid()) + "-" + std::to_string(++syncs_);
    control("sync " + token);
    bool seen = wait_until([&] {
        for (const auto &l : lines("sync"))
            if (field(l, "token") == token) return true;
        return false;
    });
    if (!seen) throw std::runtime_error("the call-processing stand-in did not answer sync");
}

std::vector<std::string> Callproc::lines(const std::string &kind) const {
    std::vector<std::string> out;
    std::istringstream in(read_file(journal_));
    std::string line;
    // getline sets eof when the last line has no newline yet, so a half-written record is left
    // out.
    while (std::getline(in, line) && !in.eof())
        if (line == kind || line.rfind(kind + " ", 0) == 0) out.push_back(line);
    return out;
}

std::vector<CallprocFrame> Callproc::frames(size_t mark) const {
    std::vector<CallprocFrame> out;
    auto all = lines("frame");
    for (size_t i = mark; i < all.size(); ++i) {
        const std::string &l = all[i];
        CallprocFrame f;
        f.fifo = field(l, "fifo");
        f.type = static_cast<int32_t>(strtol(field(l, "type").c_str(), nullptr, 10));
        f.count = static_cast<int32_t>(strtol(field(l, "count").c_str(), nullptr, 10));
        // A value of 3,-1,7 gives three words; an absent or empty one gives none.
        std::istringstream words(field(l, "words"));
        std::string w;
        while (std::getline(words, w, ','))
            f.words.push_back(static_cast<int32_t>(strtol(w.c_str(), nullptr, 10)));
        f.bytes = text::unhex(field(l, "bytes"));
        out.push_back(std::move(f));
    }
    return out;
}

bool Callproc::wait_frames(size_t mark, size_t count, Duration timeout) const {
    return wait_until([&] { return frames(mark).size() >= count; }, timeout);
}

std::vector<std::string> Callproc::bad_frames() const {
    return lines("bad-frame");
}

void Callproc::quit() {
    control("quit");
    child_.wait();
}

}  // namespace testbed
