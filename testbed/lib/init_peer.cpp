#include "testbed/lib/init_peer.h"

#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace testbed {

namespace {

std::string journal_path() {
    const char *path = getenv("TESTBED_INIT_JOURNAL");
    return path ? path : "/var/log/testbed/init";
}

std::string field(const std::string &line, const std::string &name) {
    // The leading space keeps a name from matching the end of a longer one, as "pid" would in
    // "ppid=".
    std::string key = " " + name + "=";
    size_t at = line.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    // For the last field find() gives npos, and npos - at is still at least the rest of the line,
    // so substr() runs to its end.
    return line.substr(at, line.find(' ', at) - at);
}

std::string unhex(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

InitRecord parse(const std::string &line) {
    InitRecord r;
    r.line = line;
    std::string word = line.substr(0, line.find(' '));
    if (word == "queue") {
        r.kind = InitRecord::Queue;
    } else if (word == "command") {
        r.kind = InitRecord::Command;
        // These fields must be present: field() gives "" for a missing one, and the number
        // conversions throw on that.
        r.size = std::stoul(field(line, "size"));
        r.type = std::stol(field(line, "type"));
        r.command = std::stoi(field(line, "command"));
        r.length = std::stoi(field(line, "length"));
        std::string body = unhex(field(line, "body"));
        // The body starts with the command and length words, eight bytes together, so a 12-byte
        // body leaves 4 bytes of data.
        r.data = body.size() > 8 ? body.substr(8) : "";
    } else if (word == "signal") {
        r.kind = InitRecord::Signal;
        r.signo = std::stoi(field(line, "signo"));
        r.pid = std::stoi(field(line, "pid"));
        r.value = std::stoi(field(line, "value"));
        r.queues = field(line, "queues");
        std::string threads = field(line, "threads");
        r.threads = threads.empty() ? 0 : std::stoi(threads);
    } else if (word == "held") {
        r.kind = InitRecord::Held;
    } else if (word == "released") {
        r.kind = InitRecord::Released;
    } else if (word == "published") {
        r.kind = InitRecord::Published;
    }
    // A line with an unknown first word keeps the kind Other and is still returned, so marks stay
    // equal to line counts.
    return r;
}

void control(int value) {
    sigval v{};
    v.sival_int = value;
    // Real-time signals queue instead of merging, so two orders sent in quick succession both
    // arrive, each with its value.
    if (sigqueue(1, SIGRTMIN, v) != 0) throw std::runtime_error("cannot signal the init stand-in");
}

}  // namespace

std::vector<InitRecord> InitJournal::all() {
    std::vector<InitRecord> out;
    std::istringstream in(read_file(journal_path()));
    std::string line;
    // A last line without its newline is still being written.
    while (std::getline(in, line) && !in.eof()) out.push_back(parse(line));
    return out;
}

std::vector<InitRecord> InitJournal::since(size_t mark) {
    auto records = all();
    // Without this check a mark beyond the end would form an invalid iterator.
    if (mark >= records.size()) return {};
    return {records.begin() + static_cast<long>(mark), records.end()};
}

std::vector<InitRecord> InitJournal::commands_since(size_t mark) {
    std::vector<InitRecord> out;
    for (auto &r : since(mark))
        if (r.kind == InitRecord::Command) out.push_back(std::move(r));
    return out;
}

std::vector<InitRecord> InitJournal::signals_since(size_t mark, int signo, pid_t sender) {
    std::vector<InitRecord> out;
    for (auto &r : since(mark))
        if (r.kind == InitRecord::Signal && r.signo == signo && (sender == 0 || r.pid == sender))
            out.push_back(std::move(r));
    return out;
}

bool InitJournal::wait_for_commands(size_t mark, size_t count, Duration timeout) {
    return wait_until([&] { return commands_since(mark).size() >= count; }, timeout);
}

void InitJournal::hold() {
    // Marked before the signal, so a Held record from an earlier hold() is not taken for this one.
    size_t m = mark();
    control(1);
    bool stopped = wait_until([&] {
        for (const auto &r : since(m))
            if (r.kind == InitRecord::Held) return true;
        return false;
    });
    if (!stopped) throw std::runtime_error("the init stand-in's queue reader did not stop");
}

void InitJournal::release() {
    // Returns once the signal is queued; it does not wait for the Released record.
    control(2);
}

void InitJournal::publish_services_down() { control(3); }

void InitJournal::answer_network_down(bool on) { control(on ? 4 : 5); }

bool InitJournal::wait_for_published(size_t mark, size_t count, Duration timeout) {
    return wait_until(
        [&] {
            size_t n = 0;
            for (const auto &r : since(mark))
                if (r.kind == InitRecord::Published) ++n;
            return n >= count;
        },
        timeout);
}

}  // namespace testbed
