// The device key record and the certificate-file password against the
// configuration manager stand-in's manufacturing record and the test bed's
// device key material: stable for a text, different for another text or
// another handset, built as the derivation block lays them out (checked with
// the openssl command line), and refused when the material is not right.
#include "lib4619/fips/device_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testbed/common/journal_text.h"
#include "testbed/lib/openssl_cli.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;
using testbed::text::hex;

// The 89 bytes are three pieces of 20 followed by a text of 29 characters.
constexpr const char kMaterial[] = HANDSET_DEVICE_KEY_FILE;
constexpr const char kKeyPath[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS8";

// Returns the 32 record bytes as a string, or an empty one if no record was handed out. The caller
// owns the record and releases it with free().
std::string record_of(const std::string &text) {
    unsigned char *record = nullptr;
    int length = 0;
    EXPECT_EQ(GetSystemEncryptKey(text.c_str(), &record, &length), 0) << text;
    if (!record) return {};
    EXPECT_EQ(length, 32);
    // Reads one byte past the reported length: the buffer must hold at least 33 bytes, the last of
    // them zero.
    EXPECT_EQ(record[32], 0) << "the spare byte";
    std::string out(reinterpret_cast<char *>(record), 32);
    free(record);
    return out;
}

// The record as the derivation block's table gives it, digested by openssl.
std::string expected_record(const std::string &text) {
    std::string material = testbed::read_file(kMaterial);
    EXPECT_EQ(material.size(), 89u);
    auto mfg = standin().region("mfginfo");
    // The layout of the 268 bytes: material at 0 to 19, the manufacturing record at 20 to 175,
    // material at 176 to 195, the text from 196 on, and the third piece of material at 246 to 265.
    // Whatever is not filled stays zero.
    std::string block(268, '\0');
    block.replace(0, 20, material.substr(0, 20));
    block.replace(176, 20, material.substr(20, 20));
    block.replace(246, 20, material.substr(40, 20));
    std::string t = text.substr(0, 72);
    // Must come after the third piece is placed, because a text longer than 50 characters runs
    // into it (196 + 50 = 246). With 60 characters the first ten bytes of that piece are
    // overwritten.
    block.replace(196, t.size(), t);
    // The region has to be exactly 156 bytes long; replace() would otherwise shift everything
    // behind it and change the block's size.
    block.replace(20, 156, std::string(mfg.begin(), mfg.end()));
    auto sha1 = testbed::openssl({"dgst", "-sha1", "-binary"}, block);
    auto md5 = testbed::openssl({"dgst", "-md5", "-binary"}, block);
    EXPECT_EQ(sha1.status, 0);
    EXPECT_EQ(md5.status, 0);
    // 18 of SHA-1's 20 bytes and 14 of MD5's 16 make up the 32.
    return sha1.out.substr(0, 18) + md5.out.substr(0, 14);
}

class DeviceKey : public cfgtest::StoreTest {};

TEST_F(DeviceKey, TheRecordIsTheDigestsOfTheDerivationBlock) {
    // The lengths are chosen around the overlap: 50 characters stop just short of the third piece
    // of material, 60 cover part of it, and 72 cover all of it and end with the block.
    for (const std::string &text : {std::string(kKeyPath), std::string("x"), std::string(50, 'a'),
                                    std::string(60, 'b'), std::string(72, 'c')}) {
        EXPECT_EQ(hex(record_of(text)), hex(expected_record(text))) << text.size() << " characters";
    }
}

TEST_F(DeviceKey, OnlyTheFirst72CharactersOfTheTextCount) {
    std::string base(80, 'p');
    std::string in72 = base, in73 = base, first = base;
    // Index 71 is the 72nd character, the last that counts; index 72 is the first that does not.
    in72[71] = 'q';
    in73[72] = 'q';
    first[0] = 'q';
    EXPECT_EQ(record_of(base), record_of(base)) << "same text, same record";
    EXPECT_NE(record_of(base), record_of(in72));
    EXPECT_NE(record_of(base), record_of(first));
    EXPECT_EQ(record_of(base), record_of(in73)) << "the 73rd character is past the block";
    EXPECT_NE(record_of(kKeyPath), record_of("/flash0/sec/usr/keys/../keys/phoneKey.pvtPKCS8"))
        << "another spelling of the same file";
}

TEST_F(DeviceKey, AnotherManufacturingRecordGivesAnotherKey) {
    std::string mine = record_of(kKeyPath);
    standin().set("mfginfo 12 hex 00a0f8123457");  // another MAC address
    std::string otherMac = record_of(kKeyPath);
    // The first address is put back before the serial number changes, so otherSerial differs from
    // mine by the serial number alone.
    standin().set("mfginfo 12 hex 00a0f8123456");
    standin().set("mfginfo 20 text \"SN-0002\"");  // another serial number
    std::string otherSerial = record_of(kKeyPath);
    EXPECT_NE(mine, otherMac);
    EXPECT_NE(mine, otherSerial);
    EXPECT_NE(otherMac, otherSerial);
}

TEST_F(DeviceKey, ThePasswordComesFromTheMaterialsTextsRecord) {
    char *password = nullptr;
    ASSERT_EQ(GetCertProtectPassword(&password), 0);
    ASSERT_NE(password, nullptr);
    // The text starts after the three pieces of 20 and runs to the end of the material.
    std::string text = testbed::read_file(kMaterial).substr(60);
    std::string record = expected_record(text);
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        // Maps a byte to a printable character other than space. The remainder is 0 to 126, and
        // values up to 32 move up by 33: byte 140 gives 13 and then 46, byte 200 gives 73 and
        // stays. Without the unsigned cast, a high byte could give a negative remainder.
        int c = static_cast<unsigned char>(record[i]) % 127;
        expected += static_cast<char>(c <= 32 ? c + 33 : c);
    }
    // Compares 17 bytes so that the terminator is checked as well.
    EXPECT_EQ(std::string(password, 17), expected + '\0');
    for (int i = 0; i < 16; ++i) {
        EXPECT_GE(password[i], 33);
        EXPECT_LE(password[i], 126);
    }
    char *again = nullptr;
    ASSERT_EQ(GetCertProtectPassword(&again), 0);
    EXPECT_STREQ(password, again);
    free(password);
    free(again);
}

TEST_F(DeviceKey, NullArgumentsSetNothing) {
    unsigned char sentinel = 0;
    // The pointer starts at a local variable instead of null, so a call that cleared it on failure
    // would be noticed too.
    unsigned char *record = &sentinel;
    int length = 7;
    EXPECT_EQ(GetSystemEncryptKey(nullptr, &record, &length), -1);
    EXPECT_EQ(GetSystemEncryptKey(kKeyPath, nullptr, &length), -1);
    EXPECT_EQ(GetSystemEncryptKey(kKeyPath, &record, nullptr), -1);
    EXPECT_EQ(record, &sentinel);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(GetCertProtectPassword(nullptr), -1);
}

// Moves the material aside, or changes it, for one test; puts it back after.
class Material : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        cfgtest::StoreTest::SetUp();
        saved_ = testbed::read_file(kMaterial);
        ASSERT_EQ(saved_.size(), 89u);
    }
    void TearDown() override {
        // Removes whatever the test left, including a file with a changed mode, before writing the
        // saved bytes. The mode has to end up as 0600, since a material readable by others is
        // refused.
        unlink(kMaterial);
        testbed::write_file(kMaterial, saved_, 0600);
        chmod(kMaterial, 0600);
    }
    // GetSystemEncryptKey and GetCertProtectPassword both refuse, say so,
    // and hand out nothing.
    void expect_refused(const char *why) {
        unsigned char sentinel = 0;
        unsigned char *record = &sentinel;
        int length = 7;
        EXPECT_EQ(GetSystemEncryptKey(kKeyPath, &record, &length), DEVICE_KEY_NO_MATERIAL) << why;
        EXPECT_EQ(record, &sentinel) << why;
        EXPECT_EQ(length, 7) << why;
        char psentinel = 0;
        char *password = &psentinel;
        EXPECT_EQ(GetCertProtectPassword(&password), DEVICE_KEY_NO_MATERIAL) << why;
        EXPECT_EQ(password, &psentinel) << why;
        EXPECT_FALSE(logged("the device key material").empty()) << why;
    }
    std::string saved_;
};

TEST_F(Material, MissingIsAnErrorNotAnotherKey) {
    ASSERT_EQ(unlink(kMaterial), 0);
    expect_refused("missing");
}

TEST_F(Material, ReadableByOthersIsRefused) {
    // The contents stay as they were, so the mode alone must cause the refusal.
    ASSERT_EQ(chmod(kMaterial, 0644), 0);
    expect_refused("mode 0644");
}

TEST_F(Material, AWrongSizeIsRefused) {
    // 88 and 90 bytes lie directly on either side of the accepted 89.
    testbed::write_file(kMaterial, saved_.substr(0, 88), 0600);
    expect_refused("88 bytes");
    testbed::write_file(kMaterial, saved_ + "x", 0600);
    expect_refused("90 bytes");
}

TEST_F(Material, AnUnprintableTextIsRefused) {
    std::string bad = saved_;
    // Index 70 lies inside the text, which starts at 60, and the size is still 89, so the size
    // check cannot be what refuses it.
    bad[70] = '\0';  // would cut the password's text short
    testbed::write_file(kMaterial, bad, 0600);
    expect_refused("a NUL in the text");
}

}  // namespace
