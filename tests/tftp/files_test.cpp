// The local file: sizes around the block size, a folder as destination,
// the 8 MiB limit, truncation, devices as destination, and the owner and
// group a new file gets.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/lib4619/config/standin.h"
#include "tests/tftp/tftp_test.h"

namespace {

using namespace tftptest;
using testbed::read_file;
using testbed::tftp_ack;
using testbed::tftp_error;

class FilesTest : public TftpTest {
  protected:
    Outcome fetch(const std::string &remote, const std::vector<std::string> &script,
                  const std::vector<std::string> &local_and_more,
                  const std::function<void()> &in_child = {}) {
        peer().script(remote, script);
        std::vector<std::string> args{"-s", kPeerAddress, remote};
        args.insert(args.end(), local_and_more.begin(), local_and_more.end());
        return run_tftp(args, in_child);
    }
    // Big transfers log only errors: every later look at the journal reads
    // all of it.
    void quiet() { cfgtest::standin().set("syslog 4 u16 3"); }
    // The packets the session of remote's request got on its transfer port.
    std::vector<std::string> acks_of(const std::string &remote) {
        std::vector<std::string> out;
        auto session = peer().session_for(remote);
        if (!session) return out;
        peer().wait_for("script-end", *session);
        for (const auto &p : peer().received(*session))
            if (p.sock == "main") out.push_back(p.bytes);
        return out;
    }
};

TEST_F(FilesTest, SizesAroundTheBlockSize) {
    // A file whose size is a multiple of 512 ends with an empty block.
    for (size_t size : {0u, 1u, 511u, 512u, 513u, 1024u, 5120u}) {
        SCOPED_TRACE(size);
        std::string remote = "size" + std::to_string(size);
        std::string local = dir_ + "/" + remote;
        Outcome o = fetch(remote, {"serve " + std::to_string(size)}, {local});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_file(local), served(size));
        std::vector<std::string> acks;
        for (size_t block = 1; block <= size / 512 + 1; ++block)
            acks.push_back(tftp_ack(static_cast<uint16_t>(block)));
        EXPECT_EQ(acks_of(remote), acks);
        EXPECT_EQ(logged("Finished --> rcvd " + std::to_string(size) + " bytes \n").size(), 1u);
    }
}

TEST_F(FilesTest, FolderAsDestinationTakesTheRemoteName) {
    for (std::string folder : {dir_ + "/", dir_}) {
        SCOPED_TRACE(folder);
        unlink((dir_ + "/x.bin").c_str());
        Outcome o = fetch("dir/x.bin", {"serve 700"}, {folder});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_file(dir_ + "/x.bin"), served(700));
    }
}

TEST_F(FilesTest, ExistingLongerFileIsTruncated) {
    std::string local = dir_ + "/old";
    testbed::write_file(local, std::string(5000, 'o'));
    Outcome o = fetch("shorter", {"serve 1000"}, {local});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(local), served(1000));
}

TEST_F(FilesTest, EightMebibytesAndNotOneByteMore) {
    quiet();
    std::string local = dir_ + "/limit";
    Outcome o = fetch("8mib", {"serve 8388608"}, {local});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(local), served(8388608));
    // A progress line every 1024 blocks, the last at the full 8 MiB.
    EXPECT_NE(o.out.find("/sbin/tftp: 524288 bytes received \n"), std::string::npos);
    EXPECT_NE(o.out.find("/sbin/tftp: 8388608 bytes received \n"), std::string::npos);

    // One byte more: block 16385 is acknowledged, cannot be written, and
    // the server hears why. The file goes.
    o = fetch("8mib+1", {"serve 8388609"}, {local});
    EXPECT_EQ(o.status, 15) << o.err;
    EXPECT_FALSE(testbed::file_exists(local));
    auto acks = acks_of("8mib+1");
    ASSERT_GE(acks.size(), 2u);
    EXPECT_EQ(acks[acks.size() - 2], tftp_ack(16385));
    EXPECT_EQ(acks.back(), tftp_error(0, "Write Error"));
    EXPECT_NE(o.err.find("/sbin/tftp: write failed : File too large \n"), std::string::npos);
}

TEST_F(FilesTest, DeviceAsDestinationKeepsTheLimitAndIsNeverRemoved) {
    // No file-size limit holds for a device; the program's own does, and a
    // failed transfer removes only a regular file it wrote.
    quiet();
    Outcome o = fetch("9mib", {"serve 9437184"}, {"/dev/null"});
    EXPECT_EQ(o.status, 15) << o.err;
    o = fetch("gone", {"error 1 File not found"}, {"/dev/null"});
    EXPECT_EQ(o.status, 2);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The program runs as root for fetchd, and a requester's path may lie in a
// folder others can write to: a symbolic link planted at the local path is
// never followed, neither to a file it would overwrite nor to one it would
// create. The link stays, the transfer ends with 10 before any request.
TEST_F(FilesTest, SymbolicLinkAtTheLocalPathIsNotFollowed) {
    struct Case {
        std::string what;
        bool target_exists;
    };
    const std::vector<Case> cases = {{"link to an existing file", true},
                                     {"link to no file yet", false}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        std::string target = dir_ + "/target" + std::to_string(i);
        std::string link = dir_ + "/link" + std::to_string(i);
        if (c.target_exists) testbed::write_file(target, "precious");
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        std::string remote = "linked" + std::to_string(i);
        Outcome o = fetch(remote, {"serve 100"}, {link});
        EXPECT_EQ(o.status, 10) << o.err;
        EXPECT_EQ(logged("File " + link + " open failed : Too many levels of symbolic links \n")
                      .size(),
                  1u);
        if (c.target_exists)
            EXPECT_EQ(read_file(target), "precious");
        else
            EXPECT_FALSE(testbed::file_exists(target));
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_FALSE(peer().session_for(remote, 200ms));
    }
}

// Owners need a root test process, which may take other ids for tftp.
class OwnerTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run tftp under other ids";
        // New files in the folder inherit its group 777: a file whose group
        // is not 777 afterwards was given its group by tftp.
        ASSERT_EQ(chown(dir_.c_str(), 0, 777), 0);
        ASSERT_EQ(chmod(dir_.c_str(), 02777), 0);
    }
    struct stat owner_of(const std::string &path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st;
    }
};

// tftp as root with effective group 4242.
void group_4242() {
    if (setresgid(4242, 4242, 4242) != 0) _exit(125);
}

TEST_F(OwnerTest, NewFileBelongsToTheEffectiveIdsWithoutAPriority) {
    struct Case {
        std::string what;
        std::vector<std::string> after_local;
        uid_t uid;
        gid_t gid;
    };
    const std::vector<Case> cases = {
        {"no priority", {}, 0, 4242},
        {"priority", {"0"}, 0, 0},
        // linkd's requester id and its two texts: no priority at all.
        {"requester form", {"17", "a", "b"}, 0, 4242},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        std::string local = dir_ + "/new" + std::to_string(i);
        std::vector<std::string> args{local};
        args.insert(args.end(), c.after_local.begin(), c.after_local.end());
        Outcome o = fetch("owner" + std::to_string(i), {"serve 100"}, args, group_4242);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(owner_of(local).st_uid, c.uid);
        EXPECT_EQ(owner_of(local).st_gid, c.gid);
    }
}

TEST_F(OwnerTest, ExistingFileKeepsItsOwner) {
    for (std::vector<std::string> more : {std::vector<std::string>{}, {"0"}}) {
        SCOPED_TRACE(more.size());
        std::string local = dir_ + "/kept";
        testbed::write_file(local, "old");
        ASSERT_EQ(chown(local.c_str(), 555, 556), 0);
        more.insert(more.begin(), local);
        Outcome o = fetch("keep" + std::to_string(more.size()), {"serve 100"}, more, group_4242);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(owner_of(local).st_uid, 555u);
        EXPECT_EQ(owner_of(local).st_gid, 556u);
    }
}

TEST_F(OwnerTest, OwnerThatCannotBeSetGivesStatus10) {
    // Not root: giving the file to root (the priority form) is refused. The
    // user keeps the right to search folders, so the program and its
    // libraries are reached also in a build tree only root may enter (a
    // checkout in a folder made by mktemp).
    auto ordinary_user = [] {
        if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || setresgid(1234, 1234, 1234) != 0 ||
            setresuid(1234, 1234, 1234) != 0)
            _exit(125);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        caps[0].effective = caps[0].permitted = caps[0].inheritable = 1u << CAP_DAC_READ_SEARCH;
        if (syscall(SYS_capset, &header, caps) != 0 ||
            prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_READ_SEARCH, 0, 0) != 0)
            _exit(125);
    };
    std::string local = dir_ + "/notmine";
    Outcome o = fetch("notmine", {"serve 100"}, {local, "0"}, ordinary_user);
    EXPECT_EQ(o.status, 10) << o.err;
    EXPECT_EQ(logged("chown failed : Operation not permitted \n").size(), 1u);
    EXPECT_EQ(read_file(local), served(100));  // the data itself arrived
}

}  // namespace
