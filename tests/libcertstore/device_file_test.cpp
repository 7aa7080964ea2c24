// Encrypted files under the device key of their path: written and read back
// byte for byte in the format's layout, decryptable by openssl with the
// device key record, and refused when the header, the ciphertext or the
// spelling of the path is not the one they were written with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "libcertstore/encrypted_file.h"
#include "tests/lib4619/config/standin.h"
#include "tests/libcertstore/encrypted.h"

namespace {

using namespace certtest;

// Round-trips data through WriteDataToEncryptFile and ReadDataFromEncryptFile and holds both
// against an independent openssl run. A file is N and M as little-endian words at bytes 0 and 4,
// then the ciphertext of the data and one 0x00. Tests write through write_secret, sometimes change
// the bytes on disk, then look at the result, length and buffer that read_secret collects. They
// share the one file at kPath, which TearDown removes, and the key depends on the path text given
// to each call.
constexpr const char kPath[] = "/flash0/sec/usr/keys/secret.bin";

int write_secret(const Bytes &data, const char *path = kPath) {
    return WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(data.data()),
                                  static_cast<int>(data.size()), path);
}

// ReadDataFromEncryptFile's buffer, with the byte after the data.
struct ReadBack {
    // The tests expect 0 or 1 as results, so a -99 in a failure message means the reader never set
    // the value.
    int result = -99;
    int length = -99;
    Bytes withZero;
};

ReadBack read_secret(const char *path = kPath) {
    ReadBack r;
    unsigned char *data = nullptr;
    r.result = ReadDataFromEncryptFile(&data, &r.length, path);
    // Copies length + 1 bytes, so the reader must allocate one byte more than it reports. Explicit
    // lengths keep zero bytes inside the data.
    if (r.result == 0 && data) r.withZero.assign(reinterpret_cast<char *>(data), r.length + 1);
    // The caller owns the buffer; free does nothing when data is still null.
    free(data);
    return r;
}

class DeviceFile : public cfgtest::StoreTest {
  protected:
    void TearDown() override { unlink(kPath); }
};

TEST_F(DeviceFile, RoundTripsInTheFormatsLayout) {
    Bytes record = device_record(kPath);
    // The sizes sit around block edges, counting the added 0x00. With n = 14, 15 bytes are
    // encrypted and M is 16; with n = 15, 16 bytes fill a block, padding takes another and M is
    // 32; n = 31 gives 48.
    for (size_t n : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 4099u}) {
        SCOPED_TRACE(n);
        Bytes data = pattern(n);
        ASSERT_EQ(write_secret(data), 0);
        Bytes file = testbed::read_file(kPath);
        // le32 indexes without a bounds check, so the eight header bytes must be there before it
        // is called.
        ASSERT_GE(file.size(), 8u);
        EXPECT_EQ(le32(file, 0), n);
        EXPECT_EQ(le32(file, 4), encrypted_length(n));
        EXPECT_EQ(file.size(), 8 + encrypted_length(n)) << "the file ends after the ciphertext";

        // openssl, given the device key record, reads the data and its 0x00.
        auto plain = openssl_cbc(true, record, file.substr(8));
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, data + '\0');

        ReadBack r = read_secret();
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.length, static_cast<int>(n));
        EXPECT_EQ(r.withZero, data + '\0');
    }
}

// The IV is part of the path's key record, so nothing in the file may vary between two writes; a
// random IV would fail here.
TEST_F(DeviceFile, TheSameDataGivesTheSameFile) {
    Bytes data = pattern(100);
    ASSERT_EQ(write_secret(data), 0);
    Bytes first = testbed::read_file(kPath);
    ASSERT_EQ(write_secret(data), 0);
    EXPECT_EQ(testbed::read_file(kPath), first);
}

TEST_F(DeviceFile, AFileWrittenByOpensslReadsBack) {
    Bytes data = pattern(77, 3);
    // Leaves the library's writer out, so a mistake shared by writer and reader cannot cancel
    // itself out.
    testbed::write_file(kPath, openssl_encrypted_file(data, device_record(kPath)));
    ReadBack r = read_secret();
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.withZero, data + '\0');
}

TEST_F(DeviceFile, AnotherSpellingOfThePathDoesNotRead) {
    ASSERT_EQ(write_secret(pattern(40)), 0);
    // The path leads to the same file, so opening works; the key record comes from the spelling
    // and differs, which is why the log names DecryptData and not fopen.
    ReadBack r = read_secret("/flash0/sec/usr/keys/../keys/secret.bin");
    EXPECT_EQ(r.result, 1);
    EXPECT_FALSE(logged("ReadDataFromEncryptFile : DecryptData failed, "
                        "/flash0/sec/usr/keys/../keys/secret.bin")
                     .empty());
}

TEST_F(DeviceFile, ExistingModeIsKeptAndNoTemporaryFileStays) {
    ASSERT_EQ(write_secret(pattern(10)), 0);
    ASSERT_EQ(chmod(kPath, 0600), 0);
    ASSERT_EQ(write_secret(pattern(20)), 0);
    struct stat st;
    ASSERT_EQ(stat(kPath, &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // With -A, ls also lists names that start with a dot, so a hidden temporary file would show.
    auto listing = testbed::run_command({"ls", "-A", "/flash0/sec/usr/keys"});
    EXPECT_EQ(listing.out, "secret.bin\n");
}

TEST_F(DeviceFile, ASymbolicLinkStaysALink) {
    ASSERT_EQ(symlink("secret.bin", "/flash0/sec/usr/keys/link.bin"), 0);
    ASSERT_EQ(write_secret(pattern(10), "/flash0/sec/usr/keys/link.bin"), 0);
    struct stat st;
    ASSERT_EQ(lstat("/flash0/sec/usr/keys/link.bin", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Read back under the link's own path, because that spelling chose the key, not the name of
    // the target.
    EXPECT_EQ(read_secret("/flash0/sec/usr/keys/link.bin").withZero, pattern(10) + '\0');
    // TearDown removes only the target, kPath.
    unlink("/flash0/sec/usr/keys/link.bin");
}

// Bytes of a file whose header or ciphertext was changed after writing.
struct Damage {
    const char *what;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    Bytes (*apply)(Bytes file);
};

// Works on its own copy; the four bytes at the offset must exist, or the string would grow or
// throw.
Bytes set_word(Bytes f, size_t at, uint32_t v) {
    f.replace(at, 4, le32_bytes(v));
    return f;
}

// Applied to a file of 20 bytes: N = 20, M = 32, 40 bytes in all. An N of 21 or 19 also gives M =
// 32, so there the header agrees with itself and only the decrypted length shows the change.
const Damage kDamages[] = {
    {"N one more", [](Bytes f) { return set_word(f, 0, le32(f, 0) + 1); }},
    {"N one less", [](Bytes f) { return set_word(f, 0, le32(f, 0) - 1); }},
    {"N larger than the data", [](Bytes f) { return set_word(f, 0, 0x7ffffff0); }},
    {"M of 0xFFFFFFFF", [](Bytes f) { return set_word(f, 4, 0xffffffff); }},
    {"M of 0", [](Bytes f) { return set_word(f, 4, 0); }},
    {"M past the file's end", [](Bytes f) { return set_word(f, 4, le32(f, 4) + 16); }},
    {"M not a whole block", [](Bytes f) { return set_word(f, 4, le32(f, 4) - 1); }},
    {"cut in the ciphertext", [](Bytes f) { return f.substr(0, f.size() - 16); }},
    {"a byte past the ciphertext", [](Bytes f) { return f + 'x'; }},
    {"cut in the header", [](Bytes f) { return f.substr(0, 6); }},
    {"cut to N alone", [](Bytes f) { return f.substr(0, 4); }},
    {"empty", [](Bytes) { return Bytes(); }},
    // N = 20 leaves the data's 0x00 at byte 4 of the last block; flipping the
    // byte above it in the block before flips exactly that byte: the padding
    // still checks, the 0x00 does not.
    {"the 0x00 after the data changed",
     [](Bytes f) {
         f[8 + 4] ^= 0x01;
         return f;
     }},
    {"a padding byte changed",
     [](Bytes f) {
         // Flips the last padding byte in the next block: 21 bytes are padded with eleven 0x0b,
         // and the last one becomes 0x0a, which no longer matches the bytes before it.
         f[8 + 15] ^= 0x01;
         return f;
     }},
    {"the last block garbled",
     [](Bytes f) {
         f[f.size() - 1] ^= 0x80;
         return f;
     }},
};

TEST_F(DeviceFile, DamagedFilesAreRefusedAndLogged) {
    for (const auto &d : kDamages) {
        SCOPED_TRACE(d.what);
        // Each damage starts from a freshly written file, so changes do not add up.
        ASSERT_EQ(write_secret(pattern(20)), 0);
        testbed::write_file(kPath, d.apply(testbed::read_file(kPath)));
        // Restarted after the write, so a matching line can only come from the read.
        restart_log();
        ReadBack r = read_secret();
        EXPECT_EQ(r.result, 1);
        EXPECT_FALSE(logged(std::string(", ") + kPath).empty()) << "a line naming the file";
    }
}

TEST_F(DeviceFile, FailuresOfTheReaderAndWriterGiveTheirTexts) {
    ReadBack r = read_secret("/flash0/sec/usr/keys/missing.bin");
    EXPECT_EQ(r.result, 1);
    EXPECT_FALSE(
        logged("ReadDataFromEncryptFile : fopen failed, /flash0/sec/usr/keys/missing.bin").empty());
    EXPECT_EQ(write_secret(pattern(5), "/flash0/no-such-folder/secret.bin"), 1);
    EXPECT_FALSE(
        logged("WriteDataToEncryptFile : fopen failed, /flash0/no-such-folder/secret.bin").empty());
    EXPECT_EQ(WriteDataToEncryptFile(nullptr, 5, kPath), 1);
    EXPECT_EQ(WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>("x"), -1, kPath), 1);
    EXPECT_EQ(WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>("x"), 1, nullptr), 1);
    // The three calls with bad arguments must return before they create a file.
    EXPECT_FALSE(testbed::file_exists(kPath));
}

}  // namespace
