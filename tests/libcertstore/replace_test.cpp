// Files are replaced whole: a write that fails for want of space leaves the
// old secret readable and no temporary file behind; a read-only file a
// process may not write is made 0644 first, as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "libcertstore/cert_store.h"
#include "libcertstore/encrypted_file.h"
#include "tests/lib4619/config/standin.h"
#include "tests/libcertstore/encrypted.h"

namespace {

using namespace certtest;

constexpr const char kSmall[] = "/flash1/small";
constexpr const char kSecret[] = "/flash1/small/secret";

// A flash file system of 64 KiB, then filled up but for what the test needs.
class FullFlash : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        cfgtest::StoreTest::SetUp();
        mkdir(kSmall, 0755);
        ASSERT_EQ(mount("small", kSmall, "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    }
    void TearDown() override { umount(kSmall); }

    // Takes every block that is still free.
    void fill() {
        int fd = open("/flash1/small/filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    std::string listing() { return testbed::run_command({"ls", "-A", kSmall}).out; }
};

TEST_F(FullFlash, AFailedWriteKeepsTheOldSecret) {
    Bytes old = pattern(8000, 1);
    ASSERT_EQ(WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(old.data()),
                                     static_cast<int>(old.size()), kSecret),
              0);
    fill();
    Bytes bigger = pattern(20000, 2);
    EXPECT_EQ(WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(bigger.data()),
                                     static_cast<int>(bigger.size()), kSecret),
              1);
    EXPECT_FALSE(logged("WriteDataToEncryptFile").empty());

    unsigned char *data = nullptr;
    int length = 0;
    ASSERT_EQ(ReadDataFromEncryptFile(&data, &length, kSecret), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(data), static_cast<size_t>(length)), old);
    free(data);
    EXPECT_EQ(listing(), "filler\nsecret\n");
}

TEST_F(FullFlash, FailedInPlaceConversionsKeepTheFile) {
    Bytes plain = pattern(8000, 3);
    testbed::write_file(kSecret, plain);
    fill();
    // Encrypted, the file grows by its header and padding: no room for that.
    unlink("/flash1/small/filler");
    fill();
    EXPECT_LT(EncryptFile(kSecret, "phrase"), -4);
    EXPECT_EQ(testbed::read_file(kSecret), plain);
    EXPECT_EQ(listing(), "filler\nsecret\n");

    unlink("/flash1/small/filler");
    ASSERT_EQ(EncryptFile(kSecret, "phrase"), 0);
    Bytes encrypted = testbed::read_file(kSecret);
    fill();
    EXPECT_EQ(DecryptFile(kSecret, "phrase"), 1);
    EXPECT_EQ(testbed::read_file(kSecret), encrypted);
    EXPECT_FALSE(logged(std::string("ReadDataFromEncryptFile : cryptSaveToFile failed, ") + kSecret)
                     .empty());
    EXPECT_EQ(listing(), "filler\nsecret\n");
}

// A process that is not root, in a folder of its own.
class NotRoot : public ::testing::Test {
  protected:
    static constexpr uid_t kNobody = 65534;
    static constexpr const char *kDir = "/flash0/sec/usr/misc/nobody";
    void SetUp() override {
        mkdir(kDir, 0755);
        ASSERT_EQ(chown(kDir, kNobody, kNobody), 0);
    }
    void TearDown() override { testbed::run_command({"rm", "-rf", kDir}); }
    // Runs fn as nobody; the test is skipped where this sandbox cannot
    // switch users (a user namespace that maps root alone).
    int as_nobody(const std::function<int()> &fn) {
        auto child = testbed::Child::fork([&] {
            if (setresgid(kNobody, kNobody, kNobody) < 0 ||
                setresuid(kNobody, kNobody, kNobody) < 0)
                return 99;
            return fn();
        });
        return child.wait();
    }
};

TEST_F(NotRoot, AReadOnlyFileIsMade0644BeforeItIsEncrypted) {
    std::string path = std::string(kDir) + "/ro.cfg";
    testbed::write_file(path, "plain", 0444);
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    int status = as_nobody([&] { return EncryptFile(path.c_str(), "phrase") == 0 ? 0 : 1; });
    if (status == 99) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(status, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, kNobody) << "the owner stays";
    EXPECT_EQ(testbed::read_file(path).size(), 8u + 16u);

    // Made read-only again, its plaintext may not replace it.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    Bytes encrypted = testbed::read_file(path);
    EXPECT_EQ(as_nobody([&] { return DecryptFile(path.c_str(), "phrase"); }), 1);
    EXPECT_EQ(testbed::read_file(path), encrypted);
}

// Root may write any file, so only a process that is not root shows that a
// write-protected copy is replaced all the same.
TEST_F(NotRoot, CopyFileReplacesAWriteProtectedCopy) {
    std::string src = std::string(kDir) + "/new.cer", dst = std::string(kDir) + "/root.cer";
    testbed::write_file(src, "the new certificate");
    testbed::write_file(dst, "the old one", 0444);
    ASSERT_EQ(chown(dst.c_str(), kNobody, kNobody), 0);
    int status = as_nobody([&] { return CopyFile(src.c_str(), dst.c_str()) == 0 ? 0 : 1; });
    if (status == 99) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testbed::read_file(dst), "the new certificate");
    struct stat st;
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody) << "the owner stays";
}

}  // namespace
