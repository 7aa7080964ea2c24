#include "testbed/lib/secd_standin.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"

namespace testbed {

namespace {

constexpr const char kControlPath[] = "/var/tmp/secd-standin.ctl";

std::string journal_path() {
    // A variable that is set but empty counts as unset.
    const char *path = getenv("TESTBED_SECD_JOURNAL");
    return path && *path ? path : "/var/log/testbed/secd";
}

}  // namespace

std::string SecdRecord::get(const std::string &name) const {
    // The leading space keeps "t" from matching inside a longer field name. In "request t=1.5
    // bytes=0a" the match is at 7, the value starts at 7 + 1 + 2 = 10 and the next space is at 13,
    // giving "1.5". For the last field find returns npos, and substr stops at the end of the line.
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

std::string SecdRecord::bytes() const {
    return text::unhex(get("bytes"));
}

std::string SecdRecord::from() const {
    return text::unhex(get("from"));
}

double SecdRecord::t() const {
    return atof(get("t").c_str());
}

int32_t SecdRecord::word(size_t offset) const {
    std::string b = bytes();
    if (b.size() < offset + 4) return 0;
    uint32_t v = 0;
    // Goes from the highest byte down: 01 02 00 00 gives 0x0201 = 513, and four ff bytes give -1.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[offset + i]);
    return static_cast<int32_t>(v);
}

std::vector<SecdRecord> SecdJournal::all() {
    std::vector<SecdRecord> out;
    // A partial last line is left out, so it appears in a later call once it is complete.
    std::istringstream in(read_file(journal_path()));
    std::string line;
    // A last line without its newline is still being written.
    while (std::getline(in, line) && !in.eof())
        out.push_back({line.substr(0, line.find(' ')), line});
    return out;
}

std::vector<SecdRecord> SecdJournal::since(size_t mark, const std::string &kind) {
    auto records = all();
    std::vector<SecdRecord> out;
    for (size_t i = mark; i < records.size(); ++i)
        if (kind.empty() || records[i].kind == kind) out.push_back(std::move(records[i]));
    return out;
}

bool SecdJournal::wait_for(size_t mark, const std::string &kind, size_t count, Duration timeout) {
    return wait_until([&] { return since(mark, kind).size() >= count; }, timeout);
}

SecdStandin::SecdStandin() {
    size_t m = SecdJournal::mark();
    child_ = Child::spawn({program("secd-standin")});
    if (!SecdJournal::wait_for(m, "listening"))
        throw std::runtime_error("the security-daemon stand-in did not start");
}

bool SecdStandin::send_command(const std::string &line, std::string &answer) {
    answer.clear();
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and one byte is held back, so the path stays terminated.
    strncpy(addr.sun_path, kControlPath, sizeof addr.sun_path - 1);
    std::string out = line + "\n";
    bool sent = fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
                write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    char c;
    while (sent && read(fd, &c, 1) == 1 && c != '\n') answer += c;
    if (fd >= 0) close(fd);
    // A prefix is enough, so text may follow the "ok". When nothing could be sent answer stays
    // empty, which command() uses to choose its message.
    return sent && answer.rfind("ok", 0) == 0;
}

void SecdStandin::command(const std::string &line) {
    std::string answer;
    if (!send_command(line, answer))
        throw std::runtime_error("security-daemon stand-in: " + line + ": " +
                                 (answer.empty() ? "cannot be reached" : answer));
}

}  // namespace testbed
