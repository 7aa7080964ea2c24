/*
 * Runs the transfer program in a forked child with its two output streams going to files, and sets
 * up the fixture around it. The Tftp constructor starts the child; finish() waits for it, then
 * reads and deletes the files, so call it once per run. SetUp() resets the store and marks the
 * log, and logged() and lines_of() look only past that mark.
 */
#include "tests/tftp/tftp_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "testbed/common/tftp_content.h"
#include "testbed/lib/placed_program.h"
#include "tests/lib4619/config/standin.h"

namespace tftptest {

namespace {

// Puts the built program where the handset has it, for the whole binary.
void install_tftp() {
    static testbed::PlacedProgram placed(kTftp, TFTP_BUILT_PROGRAM);
}

int serial() {
    static int n = 0;
    return ++n;
}

}  // namespace

Tftp::Tftp(const std::vector<std::string> &args, const std::function<void()> &in_child) {
    install_tftp();
    // Process id and counter keep runs apart: the third run of process 812 writes
    // /tmp/tftp-run.812.3.out and .err.
    std::string base = "/tmp/tftp-run." + std::to_string(getpid()) + "." + std::to_string(serial());
    out_ = base + ".out";
    err_ = base + ".err";
    std::vector<std::string> argv{kTftp};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out = out_, err = err_;
    child_ = testbed::Child::fork([argv, out, err, in_child] {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) return 126;
        dup2(o, 1);
        dup2(e, 2);
        // Nothing of the test's own but the two outputs reaches the program.
        close_range(3, ~0u, 0);
        // These pointers lead into the lambda's own copy of argv, which must stay unchanged until
        // execv.
        std::vector<char *> raw;
        for (const auto &a : argv) raw.push_back(const_cast<char *>(a.c_str()));
        raw.push_back(nullptr);
        // Runs after the outputs are open, so a hook that drops root does not affect opening them.
        if (in_child) in_child();
        execv(kTftp, raw.data());
        return 127;
    });
}

Outcome Tftp::finish(testbed::Duration timeout) {
    Outcome o;
    o.status = child_.wait(timeout);
    // A negative status means the wait gave no exit status; the child is killed before its partial
    // output is read.
    if (o.status < 0) child_.kill();
    o.out = testbed::read_file(out_);
    o.err = testbed::read_file(err_);
    unlink(out_.c_str());
    unlink(err_.c_str());
    return o;
}

Outcome run_tftp(const std::vector<std::string> &args, const std::function<void()> &in_child,
                 testbed::Duration timeout) {
    Tftp t(args, in_child);
    return t.finish(timeout);
}

testbed::TftpPeer &peer() {
    static std::unique_ptr<testbed::TftpPeer> p;
    if (!p) p = std::make_unique<testbed::TftpPeer>(kPeerAddress);
    return *p;
}

std::string served(size_t size) {
    return testbed::tftp::content(0, size);
}

std::string scratch_dir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names, which would otherwise name nested folders.
    for (char &c : name)
        if (c == '/') c = '_';
    std::string dir = "/tmp/tftp-test/" + name;
    mkdir("/tmp/tftp-test", 0755);
    mkdir(dir.c_str(), 0755);
    return dir;
}

void TftpTest::SetUp() {
    auto &store = cfgtest::standin();
    store.clear();
    // Loading comes before the set, so the trace level 7 overrides whatever the fixture holds.
    store.load(cfgtest::handset_fixture());
    store.set("syslog 4 u16 7");  // module 1 ("tftpd"): everything
    peer();
    dir_ = scratch_dir();
    log_mark_ = testbed::Syslog::mark();
}

std::vector<testbed::LogEntry> TftpTest::logged(const std::string &needle) {
    testbed::Syslog::sync();
    return testbed::Syslog::matching(log_mark_, needle);
}

std::vector<testbed::LogEntry> TftpTest::lines_of(pid_t pid) {
    testbed::Syslog::sync();
    std::vector<testbed::LogEntry> out;
    for (auto &e : testbed::Syslog::since(log_mark_))
        if (e.pid == pid) out.push_back(std::move(e));
    return out;
}

}  // namespace tftptest
