// Transfer control over a scripted pair of TFTP servers (127.0.0.2 in slot
// 0, 127.0.0.3 in slot 1), with the security daemon's stand-in classifying
// them and verifying what arrived: which server is asked for which name, the
// request's status, the interim replies, the verification, the GUI notices.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fetchd/requester/fetch_request.h"
#include "tests/fetchd/peers.h"
#include "tests/lib4619/config/standin.h"

namespace {

using namespace fetchdtest;

class TransferTest : public FetchdTest {
  protected:
    void SetUp() override {
        FetchdTest::SetUp();
        secd().command("reset");
        gui();
        unlink("/var/tmp/StatusMsg");
        secd_mark_ = testbed::SecdJournal::mark();
        gui_mark_ = gui().mark();
    }
    // The VERIFY_FILE requests since the test began: {path, expected name, encrypted}.
    struct Verify {
        std::string path, expected;
        int encrypted;
    };
    std::vector<Verify> verifications() {
        std::vector<Verify> out;
        for (const auto &r : testbed::SecdJournal::since(secd_mark_, "request")) {
            if (r.word(0) != 5) continue;
            std::string b = r.bytes();
            auto text = [&](size_t off) {
                std::string f = b.substr(off, 128);
                return f.substr(0, f.find('\0'));
            };
            out.push_back({text(16), text(144), r.word(272)});
        }
        return out;
    }
    std::vector<std::string> prompts() {
        std::vector<std::string> out;
        for (const auto &e : gui().since(gui_mark_, "XMLMSG"))
            if (e.type() == 63) {
                std::string text = e.frame().substr(8 + 12, 96);
                out.push_back(text.substr(0, text.find('\0')));
            }
        return out;
    }
    size_t secd_mark_ = 0, gui_mark_ = 0;
};

struct Case {
    std::string what;
    int trustA = kNonSecure, trustB = kNonSecure;
    int secure = 0;
    std::vector<std::string> scriptA, scriptB;  // for the names the case asks for
    int status = 0;
    int sessionsA = 0, sessionsB = 0;  // read requests each server got
    std::string remote = "f.bin";      // the name the servers were asked for
    int interim = 0;                   // status-4 replies before the final one
    bool verified = false;
    int verifyResult = 0;  // the stand-in's answer; 0 for its default
    bool noTftp = false;
};

TEST_F(TransferTest, ServerLoopAsATable) {
    const std::vector<std::string> serve = {"serve 1500"};
    std::vector<Case> cases = {
        {.what = "plain file from slot 0", .scriptA = serve, .sessionsA = 1},
        {.what = "failed look-up in slot 0 makes the request non-secure",
         .trustA = kLookupFailed,
         .trustB = kSecure,
         .secure = 1,
         .scriptA = serve,
         .status = 20,
         .sessionsA = 1},
        {.what = "non-secure slot 0 then secure slot 1 makes it secure",
         .trustA = kNonSecure,
         .trustB = kSecure,
         .secure = 1,
         .scriptA = serve,
         .sessionsA = 1,
         .remote = "f.bin.sgn",
         .verified = true},
        {.what = "encrypted file from a secure server",
         .trustA = kSecure,
         .secure = 2,
         .scriptA = serve,
         .sessionsA = 1,
         .remote = "f.bin.enc.sgn",
         .verified = true},
        {.what = "secure 2 with only non-secure servers",
         .secure = 2,
         .scriptA = serve,
         .status = 20,
         .sessionsA = 1},
        {.what = "an unknown secure mode fetches the plain file",
         .trustA = kSecure,
         .secure = 3,
         .scriptA = serve,
         .sessionsA = 1},
        {.what = "verification fails",
         .trustA = kSecure,
         .secure = 1,
         .scriptA = serve,
         .status = 256 + 13,
         .sessionsA = 1,
         .remote = "f.bin.sgn",
         .verified = true,
         .verifyResult = 13},
        {.what = "file not encrypted",
         .trustA = kSecure,
         .secure = 2,
         .scriptA = serve,
         .status = 256 + 15,
         .sessionsA = 1,
         .remote = "f.bin.enc.sgn",
         .verified = true,
         .verifyResult = 15},
        {.what = "verified and decrypted counts as verified",
         .trustA = kSecure,
         .secure = 1,
         .scriptA = serve,
         .sessionsA = 1,
         .remote = "f.bin.sgn",
         .verified = true,
         .verifyResult = 14},
        {.what = "no listed server in the trust list",
         .trustA = kNotFound,
         .trustB = kNotFound,
         .status = 18},
        {.what = "slot 0 not found is skipped",
         .trustA = kNotFound,
         .scriptB = serve,
         .sessionsB = 1},
        {.what = "an unknown look-up result makes the slot unusable",
         .trustA = 2,
         .scriptB = serve,
         .sessionsB = 1},
        {.what = "file not found ends the request",
         .scriptA = {"error 1 File not found"},
         .scriptB = serve,
         .status = 2,
         .sessionsA = 1},
        {.what = "access violation ends the request",
         .scriptA = {"error 2 Access violation"},
         .scriptB = serve,
         .status = 3,
         .sessionsA = 1},
        {.what = "disk full, slot 1 served at once",
         .scriptA = {"error 3 Disk full"},
         .scriptB = serve,
         .sessionsA = 1,
         .sessionsB = 1,
         .interim = 1},
        {.what = "disk full, slot 1 not in the trust list",
         .trustB = kNotFound,
         .scriptA = {"error 3 Disk full"},
         .status = 4,
         .sessionsA = 1,
         .interim = 1},
        {.what = "no transfer program",
         .scriptA = serve,
         .scriptB = serve,
         .status = 8,
         .noTftp = true},
    };
    write_record({.tftp1 = kServerA, .tftp2 = kServerB});
    Daemon fetchd;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        secd().command("reset");
        trust(c.trustA, c.trustB);
        std::string remote = "case" + std::to_string(++n) + "/" + c.remote;
        std::string plain = "case" + std::to_string(n) + "/f.bin";
        if (c.verifyResult != 0)
            secd().command("file " + remote + " " + std::to_string(c.verifyResult));
        for (const auto &name : {plain, plain + ".sgn", plain + ".enc.sgn"}) {
            server_a().script(name, c.scriptA);
            server_b().script(name, c.scriptB);
        }
        if (c.noTftp) unlink(kTftp);
        size_t secd_before = testbed::SecdJournal::mark();
        secd_mark_ = secd_before;

        Requester r;
        std::string dst = dir_ + "/" + std::to_string(n);
        ASSERT_TRUE(r.send(file_request(plain, dst, 1, c.secure)));
        for (int i = 0; i < c.interim; ++i) {
            auto interim = r.reply(15000ms);
            ASSERT_TRUE(interim);
            EXPECT_EQ(interim->i32(at::status), 4);
        }
        auto reply = r.reply(15000ms);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->i32(at::status), c.status);
        EXPECT_FALSE(r.receive(100ms));
        if (c.noTftp) symlink(TFTP_BUILT_PROGRAM, kTftp);

        auto asked = [&](const testbed::TftpPeer &peer) {
            return sessions(peer, plain).size() + sessions(peer, plain + ".sgn").size() +
                   sessions(peer, plain + ".enc.sgn").size();
        };
        EXPECT_EQ(asked(server_a()), static_cast<size_t>(c.sessionsA));
        EXPECT_EQ(asked(server_b()), static_cast<size_t>(c.sessionsB));
        if (c.status == 0 || c.status == 20) {
            // The last server asked served the file under the chosen name.
            EXPECT_EQ(sessions(c.sessionsB ? server_b() : server_a(), remote).size(), 1u);
            EXPECT_EQ(testbed::read_file(dst), served(1500));
        }
        // The reply carries the name the servers were asked for.
        EXPECT_EQ(reply->text(at::srcFile, 255), remote);
        auto v = verifications();
        ASSERT_EQ(v.size(), c.verified ? 1u : 0u);
        if (c.verified) {
            EXPECT_EQ(v[0].path, dst);
            EXPECT_EQ(v[0].expected, remote);
            EXPECT_EQ(v[0].encrypted, c.secure == 2 ? 1 : 0);
        }
    }
}

// A secure server's suffix is appended only where it fits the remote name's
// field with its NUL: 250 characters take ".sgn" and 246 ".enc.sgn"; one
// more is refused with 9 and a logged line, and no server is asked. (The
// scripted peer keeps a script in a file named by the name in hex, so it has
// none for names this long and answers "File not found", 2: what counts is
// the name it was asked for.)
TEST_F(TransferTest, SuffixOnlyWhereItFits) {
    struct Case {
        int secure;
        size_t length;
        const char *suffix;
        bool fits;
    };
    const std::vector<Case> cases = {
        {1, 250, ".sgn", true},
        {1, 251, ".sgn", false},
        {2, 246, ".enc.sgn", true},
        {2, 247, ".enc.sgn", false},
    };
    write_record({.tftp1 = kServerA});
    trust(kSecure, kNonSecure);
    Daemon fetchd;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.secure) + " " + std::to_string(c.length));
        std::string plain(c.length, static_cast<char>('a' + c.length % 26));
        std::string remote = plain + c.suffix;
        Requester r;
        ASSERT_TRUE(r.send(file_request(plain, dir_ + "/long", 1, c.secure)));
        auto reply = r.reply(15000ms);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->i32(at::status), c.fits ? 2 : 9);
        EXPECT_EQ(reply->text(at::srcFile, 255), c.fits ? remote : plain);
        EXPECT_EQ(sessions(server_a(), remote).size(), c.fits ? 1u : 0u);
        EXPECT_EQ(logged("srcFile " + plain + " has no room for " + c.suffix +
                         ": file not requested \n")
                      .size(),
                  c.fits ? 0u : 1u);
    }
}

TEST_F(TransferTest, NotFoundServersAreShownToTheUser) {
    write_record({.tftp1 = kServerA, .tftp2 = kServerB});
    trust(kNotFound, kNotFound);
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("g.bin", dir_ + "/g.bin")));
    auto reply = r.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), 18);
    ASSERT_TRUE(gui().wait_for(gui_mark_, "XMLMSG", 2));
    EXPECT_EQ(prompts(),
              (std::vector<std::string>{std::string("TFTP Not Authorized: ") + kServerA,
                                        std::string("TFTP Not Authorized: ") + kServerB}));
    std::string log = testbed::read_file("/var/tmp/StatusMsg");
    EXPECT_NE(log.find(std::string("TFTP Not Authorized: ") + kServerA), std::string::npos);
    EXPECT_NE(log.find(std::string("TFTP Not Authorized: ") + kServerB), std::string::npos);
    EXPECT_EQ(logged(std::string(" ") + kServerA + " could not be found \n").size(), 1u);
    EXPECT_EQ(logged("TFTP servers not found in CTL list - file not requested \n").size(), 1u);
}

// A phrase in the GUI block is shared memory anyone may write: a
// translation with conversions of its own is not used as the format.
TEST_F(TransferTest, AForgedPhraseIsNoFormat) {
    gui().localize({{713, "%s%s%s%n"}});
    write_record({.tftp1 = kServerA});
    trust(kNotFound, kNotFound);
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("g.bin", dir_ + "/g.bin")));
    ASSERT_TRUE(r.reply());
    EXPECT_TRUE(fetchd.running());
    EXPECT_EQ(logged(std::string("Sending message to GUI TFTP Not Authorized: ") + kServerA).size(),
              1u);
    gui().localize({{713, "TFTP Not Authorized: %s"}});
}

// The same server keeps answering "disk full": an interim reply for each
// attempt, 4 s apart, until it serves the file.
TEST_F(TransferTest, DiskFullThreeTimesThenServed) {
    write_record({.tftp1 = kServerA});
    trust(kNonSecure, kNonSecure);
    server_a().script("full.bin", {"error 3 Disk full"});
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("full.bin", dir_ + "/full.bin")));
    for (int i = 0; i < 3; ++i) {
        auto interim = r.reply(10000ms);
        ASSERT_TRUE(interim);
        EXPECT_EQ(interim->i32(at::status), 4);
        EXPECT_EQ(interim->bytes.size(), kRequestSize);
    }
    server_a().script("full.bin", {"serve 700"});
    auto reply = r.reply(10000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->i32(at::status), 0);
    EXPECT_EQ(testbed::read_file(dir_ + "/full.bin"), served(700));

    auto s = sessions(server_a(), "full.bin");
    ASSERT_EQ(s.size(), 4u);
    std::vector<double> starts;
    for (const auto &session : s) {
        auto got = server_a().received(std::stoi(session.get("id")));
        ASSERT_FALSE(got.empty());
        starts.push_back(got.front().t);
    }
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 3.9);
        EXPECT_LT(starts[i] - starts[i - 1], 6.0);
    }
    EXPECT_EQ(logged("disk full... only 1 server \n").size(), 3u);
}

// No reply at all without wantReply: neither interim nor final.
TEST_F(TransferTest, DiskFullWithoutWantReply) {
    write_record({.tftp1 = kServerA});
    trust(kNonSecure, kNonSecure);
    server_a().script("quiet.bin", {"error 3 Disk full"});
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("quiet.bin", dir_ + "/quiet.bin", 0)));
    ASSERT_TRUE(testbed::wait_until([] { return !sessions(server_a(), "quiet.bin").empty(); }));
    server_a().script("quiet.bin", {"serve 10"});
    std::string dst = dir_ + "/quiet.bin";
    ASSERT_TRUE(testbed::wait_until([&] { return testbed::read_file(dst) == served(10); }, 8000ms));
    EXPECT_EQ(sessions(server_a(), "quiet.bin").size(), 2u);
    Requester probe;
    ASSERT_TRUE(probe.send(server_request(0)));
    ASSERT_TRUE(probe.reply());
    EXPECT_FALSE(r.receive(200ms));
}

// SIGTERM while the transfer program runs: the waiting requester hears 100,
// the transfer program is ended, the daemon exits with 0.
TEST_F(TransferTest, SigtermDuringATransfer) {
    write_record({.tftp1 = kServerA});
    trust(kNonSecure, kNonSecure);
    server_a().script("slow.bin", {"wait 20000"});
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("slow.bin", dir_ + "/slow.bin")));
    ASSERT_TRUE(testbed::wait_until([] { return !sessions(server_a(), "slow.bin").empty(); }));
    pid_t tftp = 0;
    for (const auto &e : logged("process priority=")) tftp = e.pid;
    ASSERT_GT(tftp, 0);

    fetchd.signal(SIGTERM);
    EXPECT_EQ(fetchd.wait(), 0);
    auto notice = r.reply();
    ASSERT_TRUE(notice);
    Record expected;
    expected.i32(at::status, 100);
    EXPECT_EQ(notice->bytes, expected.bytes);
    // Ended long before its own time-out; the init stand-in reaps it.
    EXPECT_TRUE(testbed::wait_until(
        [&] {
            std::string stat = testbed::read_file("/proc/" + std::to_string(tftp) + "/stat");
            return stat.empty() || stat.find(") Z") != std::string::npos;
        },
        3000ms));
    EXPECT_EQ(logged("SIGTERM received...fetchd is exiting 99 \n").size(), 1u);
}

// SIGTERM while the security daemon is slow to answer a look-up: the
// daemon does not wait the exchange out.
TEST_F(TransferTest, SigtermDuringALookUp) {
    write_record({.tftp1 = kServerA});
    trust(kNonSecure, kNonSecure);
    secd().command("type 4 delay 20000");
    Daemon fetchd;
    Requester r;
    ASSERT_TRUE(r.send(file_request("never.bin", dir_ + "/never.bin")));
    ASSERT_TRUE(testbed::SecdJournal::wait_for(secd_mark_, "request"));
    auto start = std::chrono::steady_clock::now();
    fetchd.signal(SIGTERM);
    EXPECT_EQ(fetchd.wait(5000ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    auto notice = r.reply(1000ms);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->i32(at::status), 100);
    secd().command("type 4 clear");
}

// The requester routine as a program uses it, against the daemon: a
// waiting requester takes the interim reply of a full disk as its answer,
// and hears 100 when the daemon exits under it.
TEST_F(TransferTest, RequesterRoutineAgainstTheDaemon) {
    write_record({.tftp1 = kServerA});
    trust(kNonSecure, kNonSecure);
    server_a().script("busy.bin", {"error 3 Disk full"});
    server_a().script("long.bin", {"wait 20000"});
    Daemon fetchd;
    struct Case {
        std::string file;
        int result, status;
    };
    for (const Case &c : {Case{"busy.bin", 0, 4}, Case{"long.bin", -1, -1}}) {
        SCOPED_TRACE(c.file);
        size_t mark = testbed::Syslog::mark();
        std::string file = c.file, dst = dir_ + "/" + c.file;
        auto child = testbed::Child::fork([file, dst] {
            int status = -7;
            int result =
                GetFileUsingTFTPWithPriority(file.c_str(), dst.c_str(), 1, 0, 0, 0, &status);
            return (result == 0 ? 0 : 100) + (status + 1);
        });
        if (c.file == "long.bin") {
            // The daemon retries the full disk until it is served.
            server_a().script("busy.bin", {"serve 10"});
            ASSERT_TRUE(testbed::wait_until(
                [] { return !sessions(server_a(), "long.bin").empty(); }, 10000ms));
            fetchd.signal(SIGTERM);
        }
        EXPECT_EQ(child.wait(15000ms), (c.result == 0 ? 0 : 100) + (c.status + 1));
        testbed::Syslog::sync();
        bool crit = !testbed::Syslog::matching(
                         mark, "GetFileUsingTFTPWithPriority(): tftpd exited, closing the channel")
                         .empty();
        EXPECT_EQ(crit, c.result == -1);
        bool failed =
            !testbed::Syslog::matching(mark, "downloading busy.bin failed: Server has problem[4]")
                 .empty();
        EXPECT_EQ(failed, c.status == 4);
    }
    EXPECT_EQ(fetchd.wait(), 0);
}

}  // namespace
