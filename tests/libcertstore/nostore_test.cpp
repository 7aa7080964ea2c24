// Encrypted files without a configuration store: no device key, so nothing
// is written and nothing is read.
#include <gtest/gtest.h>

#include "libcertstore/encrypted_file.h"
#include "testbed/lib/testbed.h"

namespace {

// Runs one write and one read of an encrypted file with no device key to be had, and checks for
// each the result 1, an output left empty and exactly one log line that names the path.
TEST(DeviceFileWithoutStore, NoDeviceKeyNoFile) {
    size_t mark = testbed::Syslog::mark();
    const char path[] = "/flash0/sec/usr/keys/secret.bin";
    const unsigned char data[] = "secret";
    EXPECT_EQ(WriteDataToEncryptFile(data, 6, path), 1);
    EXPECT_FALSE(testbed::file_exists(path));
    // A file is put in place by other means, so that the read's failure cannot be put down to a
    // missing file.
    testbed::write_file(path, std::string(24, 'x'));
    unsigned char *out = nullptr;
    int length = 0;
    EXPECT_EQ(ReadDataFromEncryptFile(&out, &length, path), 1);
    EXPECT_EQ(out, nullptr);
    testbed::Syslog::sync();
    EXPECT_EQ(testbed::Syslog::matching(mark,
                                        "WriteDataToEncryptFile : GetSystemEncryptKey failed, "
                                        "/flash0/sec/usr/keys/secret.bin")
                  .size(),
              1u);
    EXPECT_EQ(testbed::Syslog::matching(mark,
                                        "ReadDataFromEncryptFile : GetSystemEncryptKey failed, "
                                        "/flash0/sec/usr/keys/secret.bin")
                  .size(),
              1u);
}

}  // namespace
