// The handset's key files on a flash with no room, and with their writes
// cut short: a certificate request job over a key pair already in place.
// The three files (the public key, the private key as PKCS #8 and as
// PKCS #1) change together or not at all, so a job that cannot write them
// all leaves the old pair whole and matching, with no temporary file beside
// it, and says it failed; with room again the same job makes a new pair.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "libcertstore/csr.h"
#include "tests/faults/cut_short.h"
#include "tests/faults/small_fs.h"
#include "tests/libcertstore/kit.h"
#include "tests/libcertstore/store_fixtures.h"

namespace {

using namespace certtest;
using faults::SmallFs;

constexpr char kKeys[] = "/flash0/sec/usr/keys";
constexpr char kThreeFiles[] = "phoneKey.pub\nphoneKey.pvtPKCS1\nphoneKey.pvtPKCS8\n";

struct KeyFiles {
    Bytes pub, pkcs8, pkcs1;
    static KeyFiles on_flash() {
        return {testbed::read_file(HandsetKeys::path("pub")),
                testbed::read_file(HandsetKeys::path("pvtPKCS8")),
                testbed::read_file(HandsetKeys::path("pvtPKCS1"))};
    }
    bool operator==(const KeyFiles &) const = default;
};

CsrRequestData request(int bits) {
    CsrRequestData data{};
    HandsetKeys::put(data.C, "US");
    HandsetKeys::put(data.O, "Velto");
    HandsetKeys::put(data.CN, "handset-0042");
    for (auto *field : {&data.ST, &data.L, &data.OU, &data.emailAddress})
        HandsetKeys::put(*field, " ");
    data.keyBits = bits;
    return data;
}

// The public key openssl derives from each private key file, and the public
// key file itself: one key, or a trace of which file disagrees.
void expect_one_key() {
    const Bytes pub = decrypt_with_openssl(HandsetKeys::path("pub"));
    for (const char *form : {"pvtPKCS8", "pvtPKCS1"}) {
        const Bytes pvt = decrypt_with_openssl(HandsetKeys::path(form));
        EXPECT_TRUE(openssl_on({"pkey", "-inform", "DER", "-pubout", "-outform", "DER"}, pvt) ==
                    pub)
            << "the " << form << " key is not the public key file's";
    }
}

class KeyFileFaults : public CertStoreTest {
  protected:
    void SetUp() override {
        CertStoreTest::SetUp();
        fx();  // made on the machine's flash, before a small one covers it
    }
    // The handset's key pair in place, as an earlier job left it.
    static KeyFiles pair_in_place() {
        for (const char *f : {"/flash0/sec", "/flash0/sec/usr", kKeys, "/flash0/sec/usr/misc"})
            mkdir(f, 0755);
        fx().keys.restore();
        return KeyFiles::on_flash();
    }
};

TEST_F(KeyFileFaults, AFullFlashKeepsTheOldPairAndTheJobSucceedsWithRoom) {
    SmallFs flash("/flash0", "256k");
    const KeyFiles before = pair_in_place();
    flash.fill();

    restart_log();
    EXPECT_EQ(generateCSR(request(1024)), -1);
    EXPECT_EQ(logged("csr_genKey failed").size(), 1u);
    EXPECT_TRUE(KeyFiles::on_flash() == before) << "a key file changed";
    EXPECT_EQ(listing(kKeys), kThreeFiles) << "a file went or was left beside the keys";
    EXPECT_FALSE(testbed::file_exists(kHandsetRequest));

    flash.free_up();
    ASSERT_EQ(generateCSR(request(1024)), 0);
    const KeyFiles after = KeyFiles::on_flash();
    EXPECT_NE(after.pub, before.pub);
    EXPECT_NE(after.pkcs8, before.pkcs8);
    EXPECT_NE(after.pkcs1, before.pkcs1);
    expect_one_key();
    EXPECT_EQ(listing(kKeys), kThreeFiles);
    EXPECT_TRUE(testbed::file_exists(kHandsetRequest));
}

TEST_F(KeyFileFaults, AWriteCutShortKeepsTheOldPair) {
    // A 1024-bit pair's files take 184 (public), 648 (PKCS #8) and 632
    // (PKCS #1) bytes: each limit ends a different one of them part-way,
    // the last one after the public key file and with room for the PKCS #1
    // file.
    const struct {
        rlim_t limit;
        const char *cuts;
    } cases[] = {
        {100, "the public key file"},
        {400, "the PKCS #8 file, the public one whole"},
        {640, "the PKCS #8 file, the PKCS #1 one would fit"},
    };
    const KeyFiles before = pair_in_place();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cuts);
        EXPECT_NE(faults::with_file_size_limit(c.limit, [] { return generateCSR(request(1024)); }),
                  0);
        EXPECT_TRUE(KeyFiles::on_flash() == before) << "a key file changed";
        expect_one_key();
        EXPECT_EQ(listing(kKeys), kThreeFiles) << "a file went or was left beside the keys";
        EXPECT_FALSE(testbed::file_exists(kHandsetRequest));
    }
    ASSERT_EQ(generateCSR(request(1024)), 0);
    EXPECT_NE(KeyFiles::on_flash().pub, before.pub);
    expect_one_key();
}

}  // namespace
