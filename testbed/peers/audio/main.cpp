// The audio server of the simulated handset, as far as the library meets it:
//
//  - creates the audio block (shared memory and semaphore key 3, 2112 bytes,
//    zero-filled), as the audio server does, and lets a test write into it;
//  - reads the request queue and the tone request queue (keyed by
//    ftok("/var/tmp/audioEventQ", 0) and ftok("/var/tmp/audioToneEventQ", 0),
//    made with their key files when missing), each in a thread of its own,
//    and journals every request with the block's values at its arrival;
//  - answers the requests whose codes a test has named, on the reply queue
//    that the request's second word names, as the rule for the code says;
//  - holds the audio event FIFO "/var/tmp/audevque" (or --events) open and
//    journals every frame that reaches it.
//
//   audio-standin [--journal FILE] [--control FIFO] [--events FIFO]
//
// Control lines on the control FIFO (default "/var/tmp/testbed-audio"), each
// acknowledged with "ack<tab>LINE" in the journal:
//   answer CODE [OPTION...]  answer requests of CODE; options:
//       bytes=HEX     the answer's bytes (default: zeros)
//       echo          the request's words from the third on (a, b, c, ...)
//       size=N        send N bytes of that, cut or zero-padded (default: the
//                     length the request's first word asks for)
//       delay=MS      answer MS milliseconds later, other requests meanwhile
//       count=N       send the answer N times
//       mtype=N       the answer's message type (default 1)
//       hold          keep the request until "release CODE"
//   silent CODE        journal requests of CODE and never answer (the default)
//   release CODE       answer the held requests of CODE now, by its rule
//   poke OFFSET HEX    write bytes into the block
//   journal on|off     journal requests and answers, or not (timing runs)
//   sync               nothing: its acknowledgement comes after every frame
//                      that was in the event FIFO when it arrived
//   block remove|create
//   quit               remove the block and end (the queues stay, as on the
//                      handset)
//
// Journal lines (fields tab-separated):
//   ready <tab> request=QID <tab> tone=QID
//   request <tab> QUEUE <tab> TYPE <tab> EVENT <tab> SIZE <tab> PAYLOAD-HEX
//           <tab> block=HEX            QUEUE is "request" or "tone"; SIZE the
//                                      bytes after the type word; block the
//                                      block's bytes 0..39 at arrival
//   short <tab> QUEUE <tab> TYPE <tab> SIZE     a message without its event word
//   answer <tab> QID <tab> MTYPE <tab> HEX    written as it goes out
//   answer-failed <tab> QID <tab> ERRNO       it did not go after all
//   event <tab> TYPE <tab> COUNT <tab> HEX    a frame on the event FIFO, all
//                                             its bytes (type and count as
//                                             signed 32-bit values)
//   bad-event <tab> TYPE <tab> COUNT <tab> HEX
//                                      a header no frame can have (count
//                                      negative or over 1 MiB): what was
//                                      pending is dropped
//
// Written from the request and block layouts alone, with offsets of its own:
// it shares no header with the library.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testbed/common/fifo_frames.h"
#include "testbed/common/journal_file.h"
#include "testbed/common/journal_text.h"
#include "testbed/common/shared_block.h"

namespace {

using testbed::text::escape;
using testbed::text::hex;
using testbed::text::unhex;

// The audio block.
constexpr int kBlockKey = 3;
constexpr size_t kBlockSize = 2112;
constexpr size_t kBlockJournaled = 40;  // path and the eight volumes end at 40

// A request: the type word (a C long), then the 32-bit event, then the
// payload; at most 1996 bytes after the type word.
constexpr size_t kEventBytes = 4;
constexpr size_t kMaxText = 1996;
// Answer length and reply queue: the payload's first two words.
constexpr size_t kAnswerLength = 0, kReplyQueue = 4, kFirstValue = 8;

constexpr const char *kRequestKeyFile = "/var/tmp/audioEventQ";
constexpr const char *kToneKeyFile = "/var/tmp/audioToneEventQ";

std::mutex journal_lock;
std::string journal_path = "/var/log/testbed/audio";
std::atomic<bool> journaling{true};

void journal(const std::string &line) {
    std::lock_guard<std::mutex> hold(journal_lock);
    testbed::text::append_line(journal_path, line);
}

uint32_t le32(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// --- the block -----------------------------------------------------------------

std::mutex block_lock;  // this process's threads; the semaphore orders the rest
unsigned char *block = nullptr;
int semid = -1;

void sem_step(int delta) {
    testbed::block::lock(semid, delta);
}

void remove_block() {
    std::lock_guard<std::mutex> hold(block_lock);
    if (block) shmdt(block);
    block = nullptr;
    testbed::block::remove(kBlockKey);
    semid = -1;
}

bool create_block() {
    remove_block();
    std::lock_guard<std::mutex> hold(block_lock);
    block = testbed::block::create(kBlockKey, kBlockSize, semid, "audio-standin");
    return block != nullptr;
}

std::string block_head() {
    std::lock_guard<std::mutex> hold(block_lock);
    if (!block) return "none";
    sem_step(-1);
    std::string bytes(reinterpret_cast<const char *>(block), kBlockJournaled);
    sem_step(+1);
    return hex(bytes);
}

void poke(size_t offset, const std::string &bytes) {
    std::lock_guard<std::mutex> hold(block_lock);
    if (!block || offset > kBlockSize || bytes.size() > kBlockSize - offset) return;
    sem_step(-1);
    memcpy(block + offset, bytes.data(), bytes.size());
    sem_step(+1);
}

// --- answers ---------------------------------------------------------------------

struct Rule {
    bool answer = false;
    bool echo = false;
    std::string bytes;
    long size = -1;  // -1: the length asked for
    int delay_ms = 0;
    int count = 1;
    long mtype = 1;
    bool hold = false;
};

struct Request {
    std::string payload;
};

std::mutex rules_lock;
std::map<int, Rule> rules;
std::map<int, std::vector<Request>> held;

int32_t payload_word(const std::string &payload, size_t offset) {
    if (payload.size() < offset + 4) return 0;
    return static_cast<int32_t>(
        le32(reinterpret_cast<const unsigned char *>(payload.data()) + offset));
}

void send_answer(const Rule &rule, const Request &request) {
    int qid = payload_word(request.payload, kReplyQueue);
    long asked = payload_word(request.payload, kAnswerLength);
    std::string content = rule.echo && request.payload.size() > kFirstValue
                              ? request.payload.substr(kFirstValue)
                              : rule.bytes;
    size_t size = static_cast<size_t>(rule.size >= 0 ? rule.size : asked > 0 ? asked : 0);
    if (size > 8192) size = 8192;
    content.resize(size, '\0');
    std::vector<unsigned char> msg(sizeof(long) + size);
    memcpy(msg.data(), &rule.mtype, sizeof(long));
    memcpy(msg.data() + sizeof(long), content.data(), size);
    for (int i = 0; i < rule.count; ++i) {
        // Journaled before it goes: the caller may send its next request the
        // moment it has the answer, and that must come later in the journal.
        if (journaling)
            journal("answer\t" + std::to_string(qid) + "\t" + std::to_string(rule.mtype) + "\t" +
                    hex(content));
        if (msgsnd(qid, msg.data(), size, IPC_NOWAIT) != 0)
            journal("answer-failed\t" + std::to_string(qid) + "\t" + std::to_string(errno));
    }
}

// Answers now, or later without holding up the queue's reader.
void answer(const Rule &rule, const Request &request) {
    if (rule.delay_ms <= 0) {
        send_answer(rule, request);
        return;
    }
    std::thread([rule, request] {
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.delay_ms));
        send_answer(rule, request);
    }).detach();
}

void on_request(const char *queue, const unsigned char *msg, ssize_t size) {
    long type;
    memcpy(&type, msg, sizeof type);
    const unsigned char *text = msg + sizeof(long);
    if (size < static_cast<ssize_t>(kEventBytes)) {
        journal(std::string("short\t") + queue + "\t" + std::to_string(type) + "\t" +
                std::to_string(size));
        return;
    }
    int event = static_cast<int32_t>(le32(text));
    Request request{std::string(reinterpret_cast<const char *>(text + kEventBytes),
                                static_cast<size_t>(size) - kEventBytes)};
    if (journaling)
        journal(std::string("request\t") + queue + "\t" + std::to_string(type) + "\t" +
                std::to_string(event) + "\t" + std::to_string(size) + "\t" + hex(request.payload) +
                "\tblock=" + block_head());
    Rule rule;
    {
        std::lock_guard<std::mutex> hold(rules_lock);
        auto it = rules.find(event);
        if (it == rules.end() || !it->second.answer) return;
        rule = it->second;
        if (rule.hold) {
            held[event].push_back(request);
            return;
        }
    }
    answer(rule, request);
}

int open_queue(const char *key_file) {
    int fd = open(key_file, O_RDWR | O_CREAT, 0660);
    if (fd >= 0) close(fd);
    key_t key = ftok(key_file, 0);
    if (key == -1) return -1;
    return msgget(key, IPC_CREAT | 0660);
}

void read_queue(const char *name, int qid) {
    // Room for more than a request may carry, to see one that is too long.
    std::vector<unsigned char> buf(sizeof(long) + 8192);
    for (;;) {
        ssize_t n = msgrcv(qid, buf.data(), buf.size() - sizeof(long), 0, MSG_NOERROR);
        if (n < 0) {
            if (errno == EINTR) continue;
            journal(std::string("queue-gone\t") + name + "\t" + std::to_string(errno));
            return;
        }
        on_request(name, buf.data(), n);
    }
}

// --- the event FIFO ----------------------------------------------------------

std::string events_pending;

void journal_events(int fd) {
    auto line = [](const char *kind, const testbed::frames::Frame &f) {
        journal(std::string(kind) + "\t" + std::to_string(f.type) + "\t" + std::to_string(f.count) +
                "\t" + hex(f.bytes));
    };
    testbed::frames::drain(
        fd, events_pending, [&](const testbed::frames::Frame &f) { line("event", f); },
        [&](const testbed::frames::Frame &f) { line("bad-event", f); });
}

// --- control -------------------------------------------------------------------

std::vector<std::string> split_words(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

Rule parse_rule(const std::vector<std::string> &w) {
    Rule r;
    r.answer = true;
    for (size_t i = 2; i < w.size(); ++i) {
        const std::string &o = w[i];
        auto value = [&](const char *name) -> const char * {
            size_t n = strlen(name);
            return o.compare(0, n, name) == 0 ? o.c_str() + n : nullptr;
        };
        if (o == "echo")
            r.echo = true;
        else if (o == "hold")
            r.hold = true;
        else if (const char *v = value("bytes="))
            r.bytes = unhex(v);
        else if (const char *v = value("size="))
            r.size = strtol(v, nullptr, 10);
        else if (const char *v = value("delay="))
            r.delay_ms = static_cast<int>(strtol(v, nullptr, 10));
        else if (const char *v = value("count="))
            r.count = static_cast<int>(strtol(v, nullptr, 10));
        else if (const char *v = value("mtype="))
            r.mtype = strtol(v, nullptr, 10);
    }
    return r;
}

bool stopping = false;

void on_control(const std::string &line) {
    auto w = split_words(line);
    if (w.empty()) return;
    int code = w.size() > 1 ? static_cast<int>(strtol(w[1].c_str(), nullptr, 10)) : -1;
    if (w[0] == "answer" && w.size() >= 2) {
        std::lock_guard<std::mutex> hold(rules_lock);
        rules[code] = parse_rule(w);
    } else if (w[0] == "silent" && w.size() == 2) {
        std::lock_guard<std::mutex> hold(rules_lock);
        rules.erase(code);
    } else if (w[0] == "release" && w.size() == 2) {
        std::vector<Request> requests;
        Rule rule;
        {
            std::lock_guard<std::mutex> hold(rules_lock);
            requests.swap(held[code]);
            rule = rules[code];
        }
        rule.hold = false;
        for (const Request &r : requests) answer(rule, r);
    } else if (w[0] == "poke" && w.size() == 3) {
        poke(strtoul(w[1].c_str(), nullptr, 10), unhex(w[2]));
    } else if (w[0] == "journal" && w.size() == 2) {
        journaling = w[1] == "on";
    } else if (w[0] == "block" && w.size() == 2) {
        if (w[1] == "remove")
            remove_block();
        else
            create_block();
    } else if (w[0] == "quit") {
        stopping = true;
    }
    journal("ack\t" + escape(line));
}

int make_control(const std::string &path) {
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) < 0) {
        perror(path.c_str());
        return -1;
    }
    return open(path.c_str(), O_RDWR | O_NONBLOCK);
}

}  // namespace

int main(int argc, char **argv) {
    std::string control = "/var/tmp/testbed-audio";
    std::string events = "/var/tmp/audevque";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--journal")
            journal_path = argv[i + 1];
        else if (opt == "--control")
            control = argv[i + 1];
        else if (opt == "--events")
            events = argv[i + 1];
        else {
            fprintf(stderr, "audio-standin: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    if (!create_block()) return 1;
    int request_q = open_queue(kRequestKeyFile);
    int tone_q = open_queue(kToneKeyFile);
    int ctl = make_control(control);
    int events_fd = testbed::frames::open_reading_fifo(events, "audio-standin");
    if (request_q < 0 || tone_q < 0 || ctl < 0 || events_fd < 0) {
        perror("audio-standin: queues");
        return 1;
    }
    std::thread(read_queue, "request", request_q).detach();
    std::thread(read_queue, "tone", tone_q).detach();
    journal("ready\trequest=" + std::to_string(request_q) + "\ttone=" + std::to_string(tone_q));

    std::string pending;
    while (!stopping) {
        pollfd fds[2] = {{events_fd, POLLIN, 0}, {ctl, POLLIN, 0}};
        if (poll(fds, 2, 200) <= 0) continue;
        // Events first: a control line written after an event then finds it
        // journaled.
        journal_events(events_fd);
        if (!(fds[1].revents & POLLIN)) continue;
        char buf[4096];
        ssize_t n;
        while ((n = read(ctl, buf, sizeof buf)) > 0) pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; !stopping && (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            on_control(line);
        }
    }
    remove_block();
    unlink(control.c_str());
    unlink(events.c_str());
    // The readers stay blocked in their receives; the process ends them.
    _exit(0);
}
