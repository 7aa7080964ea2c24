/*
 * Exchanges plain text files with the processes under test, which find them through two
 * environment variables. Answers go out as "NAME VALUE" lines, rewritten whole from set_ at each
 * change; recorded calls come back as "PID TEXT" lines, parsed afresh on each query. The object
 * must exist before those processes start, since they inherit the variables.
 */
#include "testbed/lib/wlan_stub.h"

#include <unistd.h>

#include <cstdlib>

#include "testbed/lib/testbed.h"

namespace testbed {

WlanStub::WlanStub() {
    // The process ID keeps concurrent test processes apart; two objects in one process would share
    // both files.
    std::string base = "/var/tmp/testbed-wlan." + std::to_string(getpid());
    trace_ = base + ".trace";
    results_ = base + ".results";
    unlink(trace_.c_str());
    write_file(results_, "");
    setenv("WLAN_TRACE", trace_.c_str(), 1);
    setenv("WLAN_RESULTS", results_.c_str(), 1);
}

WlanStub::~WlanStub() {
    unsetenv("WLAN_TRACE");
    unsetenv("WLAN_RESULTS");
    unlink(trace_.c_str());
    unlink(results_.c_str());
}

void WlanStub::set_result(std::string_view function, int value) {
    // A repeated function keeps its earlier line too, with the newer one after it.
    set_.emplace_back(std::string(function), value);
    std::string content;
    for (const auto &[name, v] : set_) content += name + " " + std::to_string(v) + "\n";
    // Replaced in one rename, so a reader never sees half a file.
    std::string tmp = results_ + ".new";
    write_file(tmp, content);
    rename(tmp.c_str(), results_.c_str());
}

void WlanStub::clear_results() {
    set_.clear();
    write_file(results_, "");
}

std::vector<WlanStub::Call> WlanStub::calls() const {
    std::vector<Call> out;
    std::string content = read_file(trace_);
    size_t pos = 0;
    for (;;) {
        size_t nl = content.find('\n', pos);
        // A last line without its newline, perhaps still being written, is left out.
        if (nl == std::string::npos) break;
        std::string line = content.substr(pos, nl - pos);
        pos = nl + 1;
        // "412 scan wlan0" gives pid 412 and text "scan wlan0".
        size_t sp = line.find(' ');
        Call c;
        c.pid = atoi(line.substr(0, sp).c_str());
        c.text = sp == std::string::npos ? "" : line.substr(sp + 1);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> WlanStub::texts(pid_t pid) const {
    std::vector<std::string> out;
    for (auto &c : calls())
        if (pid == 0 || c.pid == pid) out.push_back(std::move(c.text));
    return out;
}

void WlanStub::clear_trace() {
    unlink(trace_.c_str());
}

}  // namespace testbed
