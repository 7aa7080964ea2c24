// Every exit status of the transfer program, each from the situation that
// causes it, all run side by side (the silent server takes 24 seconds), and
// whether each path leaves the local file or removes it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/tftp/tftp_test.h"

namespace {

using namespace tftptest;
using testbed::file_exists;

enum class LocalFile { kept, removed, never_made };

struct Case {
    std::string what;
    int status;
    std::vector<std::string> script;  // for the remote file the case names
    LocalFile file = LocalFile::removed;
    // Arguments instead of "-s", the peer, the remote file and the local path.
    std::vector<std::string> args;
    std::function<void()> in_child;
    std::string remote;  // set by the test: one remote file a case
};

class ExitStatusTest : public TftpTest {};

TEST_F(ExitStatusTest, EachStatusFromItsCause) {
    // Descriptors 0 to 2 and one more: the loader and the sanitizer runtime
    // open and close their files in it, then the syslog socket takes it and
    // the UDP socket cannot be made.
    auto no_descriptor_left = [] {
        // The leak check at exit needs descriptors of its own; under the
        // sanitizers it would end the program with a status of its own.
        std::string options = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS", (options + ":detect_leaks=0").c_str(), 1);
        rlimit four{4, 4};
        setrlimit(RLIMIT_NOFILE, &four);
    };
    std::vector<Case> cases = {
        {"whole file", 0, {"serve 1500"}, LocalFile::kept},
        {"ERROR 0 not defined", 1, {"error 0 Undefined"}},
        {"ERROR 1 file not found", 2, {"error 1 File not found"}},
        {"ERROR 2 access violation", 3, {"error 2 Access violation"}},
        {"ERROR 3 disk full", 4, {"error 3 Disk full"}},
        {"ERROR 4 illegal operation", 5, {"error 4 Illegal TFTP operation"}},
        {"ERROR 5 unknown transfer ID", 6, {"error 5 Unknown transfer ID"}},
        {"ERROR 6 file exists", 7, {"error 6 File already exists"}},
        {"ERROR 7 no such user", 8, {"error 7 No such user"}},
        // Codes past 7 would run into the program's own statuses (and 255
        // would wrap to success): they count as "not defined".
        {"ERROR 8, no code of RFC 1350", 1, {"error 8 Option refused"}},
        {"ERROR 255", 1, {"error 255 Whatever"}},
        {"ERROR 65535", 1, {"error 65535 Whatever"}},
        {"ERROR without a code", 1, {"raw 0005"}},
        {"too few arguments", 9, {}, LocalFile::never_made, {"a"}},
        {"unknown option", 9, {}, LocalFile::never_made, {"-x", "1", "a", "b"}},
        {"no server option", 9, {}, LocalFile::never_made, {"127.0.0.1", "a", "b"}},
        {"no destination", 9, {}, LocalFile::never_made, {"-s", kPeerAddress, "a.cfg"}},
        {"local file cannot be opened",
         10,
         {},
         LocalFile::never_made,
         {"-s", kPeerAddress, "x", "/tmp/no/such/folder/x"}},
        {"silent server", 11, {"silent"}},
        {"DATA of 3 bytes", 14, {"raw 000301"}},
        {"DATA of 2 bytes", 14, {"raw 0003"}},
        {"file over 8 MiB", 15, {"serve 9437184"}},
        {"DATA of 517 bytes", 16, {"data 1 513"}},
        {"server name unknown", 17, {}, LocalFile::kept, {"-s", "no-such-host.invalid"}},
        {"no socket", EMFILE, {}, LocalFile::never_made, {}, no_descriptor_left},
    };

    std::vector<std::unique_ptr<Tftp>> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        Case &c = cases[i];
        c.remote = "case" + std::to_string(i) + ".bin";
        if (!c.script.empty()) peer().script(c.remote, c.script);
        std::string local = dir_ + "/" + c.remote;
        std::vector<std::string> args = c.args;
        if (args.empty()) args = {"-s", kPeerAddress};
        if (args.size() == 2 && args[0] == "-s") args.insert(args.end(), {c.remote, local});
        runs.push_back(std::make_unique<Tftp>(args, c.in_child));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        Outcome o = runs[i]->finish(60s);
        EXPECT_EQ(o.status, c.status) << o.err;
        bool exists = file_exists(dir_ + "/" + c.remote);
        switch (c.file) {
            case LocalFile::kept:
                EXPECT_TRUE(exists);
                break;
            case LocalFile::removed:
            case LocalFile::never_made:
                EXPECT_FALSE(exists);
                break;
        }
    }
    EXPECT_EQ(testbed::read_file(dir_ + "/case0.bin"), served(1500));

    // The silent server got the read request six times: once and five
    // retransmissions, every one of them byte for byte the first.
    auto silent = peer().session_for("case18.bin");
    ASSERT_TRUE(silent);
    auto packets = peer().received(*silent);
    ASSERT_EQ(packets.size(), 6u);
    for (const auto &p : packets) {
        EXPECT_EQ(p.sock, "listen");
        EXPECT_EQ(p.bytes, testbed::tftp_rrq("case18.bin"));
    }
    for (size_t i = 1; i < packets.size(); ++i) EXPECT_GT(packets[i].t - packets[i - 1].t, 3.5);
}

}  // namespace
