// Writes cut short: by a file-size limit that ends a write part-way, and by
// a kill at any moment of a process that rewrites a file over and over. A
// file replaced whole (the time snapshot, a call log, an encrypted secret)
// is then its old version or its new one, never a mix, and a killed writer's
// temporary file does not pile up; a call log rewritten in place line by
// line loses at most the line being written, and loading keeps the rest; a
// fetch cut short leaves no cut file behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_log_format.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/store/shstruct.h"
#include "libcertstore/encrypted_file.h"
#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/testbed.h"
#include "testbed/lib/tftp_peer.h"
#include "tests/faults/folder.h"

namespace {

using namespace std::chrono_literals;

// Runs fn in a child whose writes stop at limit bytes of any file.
int with_file_size_limit(rlim_t limit, const std::function<int()> &fn) {
    testbed::Child child = testbed::Child::fork([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 99;
        return fn();
    });
    return child.wait();
}

// An empty folder of its own for a test.
std::string fresh_folder(const std::string &name) {
    std::string folder = "/var/tmp/" + name;
    mkdir(folder.c_str(), 0755);
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.' ||
                (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0))
                unlink((folder + "/" + e->d_name).c_str());
        closedir(d);
    }
    return folder;
}

// Kills a process that runs work over and over at rounds moments; check
// runs after each kill.
void kill_while_rewriting(const std::function<void(int)> &work, const std::function<void()> &check,
                          int rounds = 30) {
    std::mt19937 moments(46);
    for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testbed::Child writer = testbed::Child::fork([&] {
            for (int turn = 0;; ++turn) work(turn);
            return 0;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(300 + moments() % 6000));
        writer.signal(SIGKILL);
        ASSERT_EQ(writer.wait(), 128 + SIGKILL);
        check();
    }
}

std::string secret_of(const std::string &path) {
    unsigned char *data = nullptr;
    int length = 0;
    if (ReadDataFromEncryptFile(&data, &length, path.c_str()) != 0) return "(unreadable)";
    std::string s(reinterpret_cast<char *>(data), static_cast<size_t>(length));
    free(data);
    return s;
}

TEST(CutWrite, TheTimeSnapshotIsTheOldOneOrTheNewOne) {
    const std::string folder = fresh_folder("voice");
    const std::string path = folder + "/validity_time";
    ASSERT_EQ(write_time_file(path.c_str(), "030405062007", 12), 0);
    // Cut after 5 bytes: the new snapshot never takes the old one's place.
    EXPECT_EQ(
        with_file_size_limit(5, [&] { return write_time_file(path.c_str(), "010100002008", 12); }),
        255);
    EXPECT_EQ(testbed::read_file(path), "030405062007");
    EXPECT_EQ(faults::listing(folder), "validity_time\n");

    kill_while_rewriting(
        [&](int turn) {
            write_time_file(path.c_str(), turn % 2 ? "010100002008" : "030405062007", 12);
        },
        [&] {
            std::string now = testbed::read_file(path);
            EXPECT_TRUE(now == "030405062007" || now == "010100002008") << now;
        });
    // The one temporary file a writer uses is taken again by the next.
    EXPECT_LE(faults::listing(folder).size(),
              std::string("validity_time\nvalidity_time.new\n").size());
}

TEST(CutWrite, AnEncryptedSecretIsTheOldOneOrTheNewOne) {
    testbed::CfgMgrStandin::Options o;
    o.fixtures.push_back(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
    testbed::CfgMgrStandin manager(o);  // the device key binds the manufacturing record
    const std::string folder = fresh_folder("secrets");
    const std::string path = folder + "/wlan.key";
    const std::string a(3000, 'a'), b(3000, 'b');
    auto write = [&](const std::string &s) {
        return WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(s.data()),
                                      static_cast<int>(s.size()), path.c_str());
    };
    ASSERT_EQ(write(a), 0);
    EXPECT_EQ(with_file_size_limit(1000, [&] { return write(b); }), 1);
    EXPECT_EQ(secret_of(path), a);
    EXPECT_EQ(faults::listing(folder), "wlan.key\n");

    kill_while_rewriting([&](int turn) { write(turn % 2 ? b : a); },
                         [&] {
                             std::string now = secret_of(path);
                             EXPECT_TRUE(now == a || now == b) << now.substr(0, 20);
                         });
    // Each killed writer may leave its temporary file; the next writer takes
    // those of writers that are gone away.
    write(a);
    EXPECT_EQ(faults::listing(folder), "wlan.key\n");
}

TEST(CutWrite, ACallLogLosesAtMostTheLineBeingWritten) {
    rm_shstruct(GZELPVAR_KEY, GZELPVAR_SIZE, GZELPVAR_KEY, 1, 0);
    for (const char *f : {"/etc/missedcalls.log", "/etc/placedcalls.log", "/etc/recvedcalls.log",
                          "/etc/intcomcalls.log"})
        unlink(f);
    ASSERT_EQ(initGZELPVarStruct(), 1);
    const std::string log = "/etc/placedcalls.log";
    // A clear cut short is a whole rewrite that never takes the file's place.
    CidEntry call{};
    call.line = 1;
    strcpy(call.phone, "5551234");
    ASSERT_GE(SIG3GUI_addToCidList(CID_LIST_PLACED, &call), 0);
    const std::string one_call = testbed::read_file(log);
    EXPECT_EQ(with_file_size_limit(4096, [] { return SIG3GUI_clearCidList(CID_LIST_PLACED); }), 0);
    EXPECT_EQ(testbed::read_file(log), one_call);
    EXPECT_EQ(access("/etc/placedcalls.log.new", F_OK), -1) << "its temporary file stayed";

    // Calls added and the list cleared, killed at any moment: the file keeps
    // its layout, and all its lines but the one being written read well.
    kill_while_rewriting(
        [](int turn) {
            CidEntry c{};
            c.line = 1 + turn % 3;
            snprintf(c.phone, sizeof c.phone, "555%04d", turn);
            snprintf(c.name, sizeof c.name, "caller %d", turn);
            SIG3GUI_addToCidList(CID_LIST_PLACED, &c);
            if (turn % 40 == 39) SIG3GUI_clearCidList(CID_LIST_PLACED);
        },
        [&] {
            std::string file = testbed::read_file(log);
            ASSERT_EQ(file.size(), l4619::calls::kCallLogSize);
            int bad = 0;
            for (int slot = 0; slot < CID_MAX_ENTRIES; ++slot) {
                CidEntry e;
                bad += !l4619::calls::parse_entry_line(
                    file.data() + l4619::calls::entry_offset(slot), l4619::calls::kEntryLineLen, e);
            }
            EXPECT_LE(bad, 1);
        });
    rm_shstruct(GZELPVAR_KEY, GZELPVAR_SIZE, GZELPVAR_KEY, 1, 0);
}

TEST(CutWrite, AFetchCutShortLeavesNoCutFile) {
    testbed::TftpPeer peer;
    peer.script("cut.bin", {"serve 20000"});
    const std::string local = fresh_folder("fetched") + "/cut.bin";
    // A hard limit below what tftp sets for itself: its writes stop there.
    int status = with_file_size_limit(10000, [&] {
        execl(TFTP_PROGRAM, "/sbin/tftp", "-s", "127.0.0.1", "cut.bin", local.c_str(),
              static_cast<char *>(nullptr));
        return 98;
    });
    EXPECT_EQ(status, 15);
    EXPECT_FALSE(testbed::file_exists(local));
}

}  // namespace
