#include "testbed/lib/jvm_standin.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"

namespace testbed {

namespace {

constexpr const char kControlPath[] = "/var/tmp/jvm-standin.ctl";

std::string journal_path() {
    const char *path = getenv("TESTBED_JVM_JOURNAL");
    // A variable set to nothing counts as unset.
    return path && *path ? path : "/var/log/testbed/jvm";
}

}  // namespace

std::string JvmRecord::get(const std::string &name) const {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    // Skips the space, the name and the '='. For "t" that is 1 + 2 = 3 characters.
    at += name.size() + 2;
    // These two values may hold spaces, so they run to the end of the line and must be its last
    // field.
    if (name == "text" || name == "name") return text::unescape(line.substr(at));
    return line.substr(at, line.find(' ', at) - at);
}

std::string JvmRecord::bytes() const {
    return text::unhex(get("bytes"));
}

double JvmRecord::accepted() const {
    return atof(get("t").c_str());
}

std::vector<JvmRecord> JvmJournal::all() {
    std::vector<JvmRecord> out;
    std::istringstream in(read_file(journal_path()));
    std::string line;
    // A last line without its newline is still being written.
    while (std::getline(in, line) && !in.eof())
        out.push_back({line.substr(0, line.find(' ')), line});
    return out;
}

std::vector<JvmRecord> JvmJournal::since(size_t mark, const std::string &kind) {
    auto records = all();
    std::vector<JvmRecord> out;
    for (size_t i = mark; i < records.size(); ++i)
        if (kind.empty() || records[i].kind == kind) out.push_back(std::move(records[i]));
    return out;
}

bool JvmJournal::wait_for(size_t mark, const std::string &kind, size_t count, Duration timeout) {
    return wait_until([&] { return since(mark, kind).size() >= count; }, timeout);
}

std::vector<std::string> JvmJournal::commands(size_t mark) {
    std::vector<std::string> out;
    for (const auto &r : since(mark, "command")) out.push_back(r.bytes());
    return out;
}

std::vector<std::string> JvmJournal::keys(size_t mark) {
    std::vector<std::string> out;
    for (const auto &r : since(mark, "key")) out.push_back(r.bytes());
    return out;
}

JvmStandin::JvmStandin() {
    size_t m = JvmJournal::mark();
    child_ = Child::spawn({program("jvm-standin")});
    if (!JvmJournal::wait_for(m, "listening"))
        throw std::runtime_error("the Java VM stand-in did not start");
}

std::string JvmStandin::command(const std::string &line) {
    std::string reply;
    if (!control_line(kControlPath, line, reply))
        throw std::runtime_error("cannot reach the Java VM stand-in");
    if (reply.rfind("ok", 0) != 0)
        throw std::runtime_error("Java VM stand-in: " + line + ": " + reply);
    // Drops "ok" and the space after it: "ok 7" gives "7", a bare "ok" gives "".
    return reply.size() > 3 ? reply.substr(3) : "";
}

}  // namespace testbed
