// Files and buffers under a pass phrase: the key record openssl derives from
// the phrase, files byte-identical to what openssl makes, in-place round
// trips, and wrong phrases refused with the file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "libcertstore/encrypted_file.h"
#include "tests/lib4619/store/capture.h"
#include "tests/libcertstore/encrypted.h"

namespace {

using namespace certtest;

// Encrypts and decrypts one file on the flash under a phrase, and buffers in memory under a key
// record, and compares the bytes with what the openssl helpers work out on their own. A phrase is
// first turned into a 32-byte record, which then serves as the key. Plaintext is encrypted with
// one 0x00 added behind it, so lengths given to the buffer functions are one less than the bytes
// they process. The fixture marks the log before a test and removes the file after it.
constexpr const char kPath[] = "/flash0/sec/usr/misc/export.cfg";
constexpr const char kPhrase[] = "the right phrase";

class PhraseFile : public ::testing::Test {
  protected:
    // Taken before the test body, so that logged() cannot be satisfied by a line from an earlier
    // test.
    void SetUp() override { mark_ = testbed::Syslog::mark(); }
    void TearDown() override { unlink(kPath); }
    // True for one match or more: it shows that a line was written, not how often.
    bool logged(const std::string &needle) {
        testbed::Syslog::sync();
        return !testbed::Syslog::matching(mark_, needle).empty();
    }
    size_t mark_ = 0;
};

TEST_F(PhraseFile, TheKeyRecordIsTheSha1AndMd5OfThePhrase) {
    for (const char *phrase :
         {"the right phrase", "x",
          "a phrase of more than one block of sixty-four characters, to be sure"}) {
        unsigned char *record = nullptr;
        int length = 0;
        ASSERT_EQ(getEncryptKeyUsingPhrase(phrase, &record, &length), 0);
        EXPECT_EQ(length, 32);
        // The buffer is one byte longer than the reported length: index 32 holds a zero behind the
        // 32 bytes of the record.
        EXPECT_EQ(record[32], 0);
        EXPECT_EQ(Bytes(reinterpret_cast<char *>(record), 32), phrase_record(phrase)) << phrase;
        // The record belongs to the caller, who releases it with free.
        free(record);
    }
    unsigned char *record = nullptr;
    int length = 0;
    EXPECT_EQ(getEncryptKeyUsingPhrase("", &record, &length), -1);
    EXPECT_EQ(getEncryptKeyUsingPhrase(nullptr, &record, &length), -1);
    EXPECT_EQ(getEncryptKeyUsingPhrase(kPhrase, nullptr, &length), -1);
    EXPECT_EQ(getEncryptKeyUsingPhrase(kPhrase, &record, nullptr), -1);
    EXPECT_EQ(record, nullptr);
}

TEST_F(PhraseFile, EncryptsToExactlyWhatOpensslMakesAndBackInPlace) {
    Bytes record = phrase_record(kPhrase);
    // With the added 0x00 these lengths encrypt 1, 2, 16, 17, 18 and 5001 bytes, so the sizes fall
    // on both sides of a 16-byte boundary, and an empty file still gives ciphertext.
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 5000u}) {
        SCOPED_TRACE(n);
        Bytes data = pattern(n, 2);
        testbed::write_file(kPath, data);
        // Starts at a value no call here is expected to return, so 0 can only come from the call
        // in the lambda.
        int result = -99;
        std::string printed = capture_stdout([&] { result = EncryptFile(kPath, kPhrase); });
        ASSERT_EQ(result, 0);
        EXPECT_EQ(printed, "Data len=" + std::to_string(n) + "\n");
        EXPECT_EQ(testbed::read_file(kPath), openssl_encrypted_file(data, record));

        printed = capture_stdout([&] { result = DecryptFile(kPath, kPhrase); });
        ASSERT_EQ(result, 0);
        EXPECT_EQ(printed, "Data len=" + std::to_string(n) + "\n");
        EXPECT_EQ(testbed::read_file(kPath), data) << "restored byte for byte";
    }
}

TEST_F(PhraseFile, DecryptsWhatOpensslEncrypted) {
    Bytes data = "ssid=office\npsk=correct horse\n";
    testbed::write_file(kPath, openssl_encrypted_file(data, phrase_record(kPhrase)));
    ASSERT_EQ(DecryptFile(kPath, kPhrase), 0);
    EXPECT_EQ(testbed::read_file(kPath), data);
}

TEST_F(PhraseFile, AWrongPhraseLeavesTheFileAsItWas) {
    // "wrong phrase 407" decrypts this file with a padding that checks, so
    // openssl takes it; its length and the missing 0x00 give it away.
    const Bytes data = "wlan password: hunter2";
    const Bytes file = openssl_encrypted_file(data, phrase_record(kPhrase));
    // The ciphertext starts behind the first 8 bytes of the file, so those are cut off before
    // openssl gets it.
    auto padded = openssl_cbc(true, phrase_record("wrong phrase 407"), file.substr(8));
    ASSERT_EQ(padded.status, 0) << "the fixed case must pass the padding check";
    // The right phrase gives 22 + 1 = 23 bytes here. Another size makes sure the length check has
    // something to catch once the padding has passed.
    ASSERT_NE(padded.out.size(), data.size() + 1);

    for (const char *wrong : {"wrong phrase 407", "another phrase", "the right phrase "}) {
        SCOPED_TRACE(wrong);
        // Written anew for each phrase, so that one attempt cannot affect the next. The last
        // phrase differs from the right one by a trailing blank alone.
        testbed::write_file(kPath, file);
        EXPECT_EQ(DecryptFile(kPath, wrong), 1);
        EXPECT_EQ(testbed::read_file(kPath), file);
    }
    EXPECT_TRUE(logged(std::string("ReadDataFromEncryptFile : DecryptData failed, ") + kPath));
}

TEST_F(PhraseFile, ArgumentsAndMissingFilesGiveTheirResults) {
    testbed::write_file(kPath, "plain");
    EXPECT_EQ(EncryptFile(nullptr, kPhrase), 22);
    EXPECT_EQ(EncryptFile(kPath, nullptr), 22);
    // A null phrase is refused with 22, but an empty one gets as far as the key derivation, which
    // fails on it and turns the result into -2.
    EXPECT_EQ(EncryptFile(kPath, ""), -2);
    EXPECT_TRUE(logged(" EncryptFile:Error while getting the encryption key"));
    EXPECT_EQ(testbed::read_file(kPath), "plain");
    EXPECT_EQ(EncryptFile("/flash0/sec/usr/misc/missing", kPhrase), -1);
    EXPECT_TRUE(logged(" EncryptFile:Error while reading file /flash0/sec/usr/misc/missing"));

    EXPECT_EQ(DecryptFile(nullptr, kPhrase), 1);
    EXPECT_EQ(DecryptFile(kPath, nullptr), 1);
    // The refused decryptions in this test all return 1, so the log line is what tells a missing
    // file from a phrase that gives no key.
    EXPECT_EQ(DecryptFile("/flash0/sec/usr/misc/missing", kPhrase), 1);
    EXPECT_TRUE(logged("ReadDataFromEncryptFile : fopen failed, /flash0/sec/usr/misc/missing"));
    ASSERT_EQ(EncryptFile(kPath, kPhrase), 0);
    EXPECT_EQ(DecryptFile(kPath, ""), 1);
    EXPECT_TRUE(
        logged(std::string("ReadDataFromEncryptFile : GetSystemEncryptKey failed, ") + kPath));
}

TEST_F(PhraseFile, DecryptionKeepsTheFilesMode) {
    testbed::write_file(kPath, "plain text");
    ASSERT_EQ(EncryptFile(kPath, kPhrase), 0);
    // Set after the encryption, so DecryptFile has to take 0640 over from the encrypted file it
    // replaces.
    ASSERT_EQ(chmod(kPath, 0640), 0);
    ASSERT_EQ(DecryptFile(kPath, kPhrase), 0);
    struct stat st;
    ASSERT_EQ(stat(kPath, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The buffer functions on their own, with a record of the caller's.
struct Buffer {
    int result = -99;
    Bytes bytes;
};

// Takes len apart from the size of the input because the two differ by one in a correct call. On
// failure bytes stays empty, and free accepts an output that is still null.
Buffer crypt(bool encrypt, const Bytes &in, int len, const Bytes &record) {
    Buffer b;
    unsigned char *out = nullptr;
    int outLen = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const auto *k = reinterpret_cast<const unsigned char *>(record.data());
    b.result = encrypt ? EncryptData(p, len, k, 32, &out, &outLen)
                       : DecryptData(p, len, k, 32, &out, &outLen);
    if (b.result == 0) b.bytes.assign(reinterpret_cast<char *>(out), static_cast<size_t>(outLen));
    free(out);
    return b;
}

TEST_F(PhraseFile, BufferFunctionsMatchOpensslAndRefuseAWrongKey) {
    Bytes record = phrase_record(kPhrase);
    Bytes data = pattern(33) + '\0';
    Buffer c = crypt(true, data, 33, record);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.bytes, openssl_cbc(false, record, data).out);
    Buffer p = crypt(false, c.bytes, static_cast<int>(c.bytes.size()) - 1, record);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.bytes, data);

    // The final step fails on a padding that does not check (this wrong
    // key's does not) and on a ciphertext that does not end on a block.
    std::string printed = capture_stdout([&] {
        p = crypt(false, c.bytes, static_cast<int>(c.bytes.size()) - 1, phrase_record("x"));
    });
    EXPECT_EQ(p.result, -7);
    EXPECT_EQ(printed.rfind("B_DecryptFinal Status=", 0), 0u) << printed;
    // One byte less than a correct call: with size - 2 the last block of the ciphertext is
    // incomplete.
    printed = capture_stdout(
        [&] { p = crypt(false, c.bytes, static_cast<int>(c.bytes.size()) - 2, record); });
    EXPECT_EQ(p.result, -7);

    unsigned char *out = nullptr;
    int outLen = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(record.data());
    EXPECT_EQ(EncryptData(nullptr, 3, k, 32, &out, &outLen), -1);
    EXPECT_EQ(EncryptData(k, -1, k, 32, &out, &outLen), -1);
    EXPECT_EQ(DecryptData(k, 15, nullptr, 32, &out, &outLen), -1);
    EXPECT_EQ(DecryptData(k, 15, k, 32, nullptr, &outLen), -1);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
