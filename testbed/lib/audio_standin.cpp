/*
 * Runs the child process that plays the audio server and talks to it in two directions: commands
 * go down a control FIFO, and what the child saw or did comes back as tab-separated lines in a
 * journal file. Each query parses the journal afresh, so a mark is simply a count of finished
 * lines, and it must be taken before the action whose effects are wanted. Requests can also be put
 * straight on the child's message queue, whose id comes from the journal's ready line.
 */
#include "testbed/lib/audio_standin.h"

#include <fcntl.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "testbed/common/journal_text.h"
#include "testbed/common/shared_block.h"

namespace testbed {

namespace {

constexpr size_t kBlockSize = 2112;

// Reads four bytes, lowest first, so 01 02 00 00 gives 513. With fewer than four bytes left at off
// the result is 0, which a caller cannot tell from a stored zero.
int32_t le32_at(const std::string &bytes, size_t off) {
    if (bytes.size() < off + 4) return 0;
    auto b = [&](size_t i) {
        // Without the step through unsigned char, a byte such as 0xFF could be sign-extended and
        // overwrite the higher bytes in the OR below.
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[off + i]));
    };
    return static_cast<int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

// Empty fields are kept: "a", tab, tab, "b" gives three fields. Even an empty line gives one
// field, which is why the journal readers may look at field 0 without a size check.
std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

std::string after(const std::string &field, const std::string &name) {
    return field.compare(0, name.size(), name) == 0 ? field.substr(name.size()) : std::string();
}

// The code of the test bed's own marker request; no audio request has it.
constexpr int kMarker = 0;

}  // namespace

int32_t AudioRequestSeen::word(size_t i) const {
    return le32_at(payload, 4 * i);
}
int32_t AudioRequestSeen::block_word(size_t off) const {
    return le32_at(block, off);
}

int32_t AudioEventSeen::word(size_t i) const {
    // The payload follows an 8-byte header, so word 0 is bytes 8 to 11 and word 1 is bytes 12 to
    // 15.
    return le32_at(bytes, 8 + 4 * i);
}

AudioStandin::AudioStandin() {
    char tmpl[] = "/var/tmp/testbed-audio.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    journal_ = dir_ + "/journal";
    control_ = dir_ + "/control";
    child_ = Child::spawn({program("audio-standin"), "--journal", journal_, "--control", control_});
    std::vector<std::string> ready;
    // The wait also ends when the child exits, so a failed start is reported at once and not after
    // ten seconds. In that case ready is still empty and the size check below throws.
    if (!wait_until(
            [&] {
                for (auto &l : lines())
                    if (!l.empty() && l[0] == "ready") {
                        ready = l;
                        return true;
                    }
                return !child_.running();
            },
            10000ms) ||
        ready.size() < 3)
        throw std::runtime_error("the audio stand-in did not come up");
    request_queue_ = atoi(after(ready[1], "request=").c_str());
    tone_queue_ = atoi(after(ready[2], "tone=").c_str());
}

AudioStandin::~AudioStandin() = default;

// A last line without its newline is still being written and is left for a later call, so
// positions count whole records.
std::vector<std::vector<std::string>> AudioStandin::lines() const {
    std::vector<std::vector<std::string>> out;
    std::string content = read_file(journal_);
    size_t pos = 0;
    for (size_t nl; (nl = content.find('\n', pos)) != std::string::npos; pos = nl + 1)
        out.push_back(split(content.substr(pos, nl - pos)));
    return out;
}

void AudioStandin::control(const std::string &line) {
    // Taken before the write, so that the acknowledgement of an earlier, identical command is not
    // mistaken for this one's.
    size_t from = lines().size();
    // With O_NONBLOCK, opening a FIFO for writing fails when nobody has it open for reading;
    // without it the call would block.
    int fd = open(control_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("the audio stand-in's control FIFO is not open");
    std::string l = line + "\n";
    bool whole = write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    close(fd);
    bool acked =
        whole && wait_until([&] {
            auto all = lines();
            for (size_t i = from; i < all.size(); ++i)
                if (all[i][0] == "ack" && all[i].size() > 1 && text::unescape(all[i][1]) == line)
                    return true;
            return false;
        });
    if (!acked) throw std::runtime_error("the audio stand-in did not acknowledge: " + line);
}

// The bytes travel as hex, so a newline or zero byte among them cannot break up the control line.
void AudioStandin::poke(size_t offset, const std::string &bytes) {
    control("poke " + std::to_string(offset) + " " + text::hex(bytes));
}

void AudioStandin::poke_word(size_t offset, int32_t value) {
    std::string bytes;
    // Lowest byte first, the order le32_at reads: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    poke(offset, bytes);
}

void AudioStandin::quit() {
    control("quit");
    child_.wait();
}

size_t AudioStandin::mark() const {
    return lines().size();
}

std::vector<AudioRequestSeen> AudioStandin::requests(size_t mark) const {
    std::vector<AudioRequestSeen> out;
    auto all = lines();
    for (size_t i = mark; i < all.size(); ++i) {
        const auto &f = all[i];
        if (f[0] != "request" || f.size() < 7) continue;
        AudioRequestSeen r;
        r.queue = f[1];
        r.type = strtol(f[2].c_str(), nullptr, 10);
        r.event = atoi(f[3].c_str());
        r.size = strtoul(f[4].c_str(), nullptr, 10);
        r.payload = text::unhex(f[5]);
        std::string block = after(f[6], "block=");
        // The word none is not hex, so it is turned into an empty string before unhex could see
        // it.
        r.block = block == "none" ? std::string() : text::unhex(block);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<AudioAnswerSent> AudioStandin::answers(size_t mark) const {
    std::vector<AudioAnswerSent> out;
    auto all = lines();
    for (size_t i = mark; i < all.size(); ++i) {
        const auto &f = all[i];
        if (f[0] != "answer" || f.size() < 4) continue;
        out.push_back({atoi(f[1].c_str()), strtol(f[2].c_str(), nullptr, 10), text::unhex(f[3])});
    }
    return out;
}

std::vector<AudioEventSeen> AudioStandin::events(size_t mark) const {
    std::vector<AudioEventSeen> out;
    auto all = lines();
    for (size_t i = mark; i < all.size(); ++i) {
        const auto &f = all[i];
        if ((f[0] != "event" && f[0] != "bad-event") || f.size() < 4) continue;
        out.push_back({f[0] == "bad-event", static_cast<int32_t>(strtol(f[1].c_str(), nullptr, 10)),
                       static_cast<int32_t>(strtol(f[2].c_str(), nullptr, 10)), text::unhex(f[3])});
    }
    return out;
}

// Shows how requests and answers interleave, which the separate lists from requests and answers
// cannot.
std::vector<std::string> AudioStandin::sequence(size_t mark) const {
    std::vector<std::string> out;
    auto all = lines();
    for (size_t i = mark; i < all.size(); ++i)
        if (all[i][0] == "request" || all[i][0] == "answer") out.push_back(all[i][0]);
    return out;
}

bool AudioStandin::wait_for_requests(size_t mark, size_t count, Duration timeout) const {
    return wait_until([&] { return requests(mark).size() >= count; }, timeout);
}

bool AudioStandin::wait_for_answers(size_t mark, size_t count, Duration timeout) const {
    return wait_until([&] { return answers(mark).size() >= count; }, timeout);
}

std::vector<AudioRequestSeen> AudioStandin::requests_until_marker(size_t mark) const {
    // The layout msgsnd expects: a long for the type, then the data. The size passed to it leaves
    // the type out.
    struct {
        long type;
        int32_t event;
    } marker{99, kMarker};
    if (msgsnd(request_queue_, &marker, sizeof marker.event, 0) != 0)
        throw std::runtime_error("cannot send the marker request");
    std::vector<AudioRequestSeen> got;
    // The list is cut at the first marker after mark, so mark must lie behind any marker sent
    // earlier, or that one would end the list too soon.
    bool seen = wait_until([&] {
        got = requests(mark);
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].event == kMarker && got[i].type == 99) {
                got.resize(i);
                return true;
            }
        return false;
    });
    if (!seen) throw std::runtime_error("the audio stand-in did not read the marker");
    return got;
}

std::string AudioStandin::block_bytes() {
    return block::copy(3, kBlockSize);
}

int32_t AudioStandin::block_word(size_t offset) {
    return le32_at(block_bytes(), offset);
}

Child spawn_audio_caller(const std::string &name, const std::vector<std::string> &args,
                         const std::string &out_file) {
    std::string path = program("audio-caller");
    std::vector<std::string> argv = {name};
    if (!out_file.empty()) {
        argv.push_back("--out");
        argv.push_back(out_file);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    // execv runs the file at path but passes name as argv[0]. The lambda holds its own copies of
    // both, and the pointers in v stay valid because they point into that argv.
    return Child::fork([path, argv] {
        std::vector<char *> v;
        for (const auto &a : argv) v.push_back(const_cast<char *>(a.c_str()));
        v.push_back(nullptr);
        execv(path.c_str(), v.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
        return 127;
    });
}

}  // namespace testbed
