// The handset's key pair: csr_genKey's three key files are encrypted files
// under the device key of their paths, hold one key of the size asked for
// in the encodings openssl gives that key itself, load back, and sign what
// the public key file verifies. Requests it cannot serve write nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "lib4619/config/status.h"
#include "lib4619/config/store.h"
#include "libcertstore/session.h"
#include "tests/lib4619/config/standin.h"
#include "tests/libcertstore/kit.h"

namespace {

using namespace certtest;

// kBase is a prefix, not a file: csr_genKey adds ".pub", ".pvtPKCS8" and ".pvtPKCS1" to it. The
// log lines expected in the first test spell the resulting paths out in full, so a change here has
// to be made there too.
constexpr const char kBase[] = "/flash0/sec/usr/keys/phoneKey";
constexpr const char kKeys[] = "/flash0/sec/usr/keys";

std::string path_of(const std::string &base, const char *suffix) {
    return base + "." + suffix;
}

// ls sorts the names and, with -A, includes dot files, so comparing the whole output catches a
// stray file as well as a missing one. An empty folder gives "".
std::string listing(const char *folder) {
    return testbed::run_command({"ls", "-A", folder}).out;
}

// data signed with sha1WithRSAEncryption by a key object, as the request
// job signs its request.
Bytes sign(cryptoc::B_KEY_OBJ key, const Bytes &data) {
    using namespace cryptoc;
    // The checks in this function are EXPECT_ because gtest's ASSERT_ macros return without a
    // value and so compile only in functions returning void.
    B_ALGORITHM_OBJ alg = nullptr;
    EXPECT_EQ(B_CreateAlgorithmObject(&alg), 0);
    // The digest must stay SHA-1 to match the "dgst -sha1 -verify" that checks the signature.
    EXPECT_EQ(B_SetAlgorithmInfo(alg, AI_SHA1WithRSAEncryption, nullptr), 0);
    EXPECT_EQ(B_SignInit(alg, key, FixedChooser, nullptr), 0);
    EXPECT_EQ(B_SignUpdate(alg, reinterpret_cast<const unsigned char *>(data.data()),
                           static_cast<unsigned>(data.size()), nullptr),
              0);
    // An RSA signature is as long as the modulus: 128 bytes for the 1024-bit key used here, while
    // 512 bytes would hold one from a 4096-bit key. B_SignFinal sets n to the real length, and the
    // substr below drops the unused tail.
    Bytes sig(512, '\0');
    unsigned int n = 0;
    EXPECT_EQ(
        B_SignFinal(alg, reinterpret_cast<unsigned char *>(sig.data()), &n, 512, nullptr, nullptr),
        0);
    B_DestroyAlgorithmObject(&alg);
    return sig.substr(0, n);
}

class KeyPair : public cfgtest::StoreTest {
  protected:
    // The shell is there to expand the wildcards. Tests compare the complete listing of the keys
    // folder, so key files left by one test would fail the next.
    void TearDown() override {
        testbed::run_command({"sh", "-c", "rm -f /flash0/sec/usr/keys/* /flash0/sec/usr/misc/*"});
    }
};

TEST_F(KeyPair, TheThreeFilesHoldOneKeyOfTheSizeAskedFor) {
    for (int bits : {512, 1024, 2048}) {
        SCOPED_TRACE(bits);
        // Each pass expects its log lines exactly once, so the lines of the previous size have to
        // go first. The key files are not removed between passes: each size overwrites the same
        // three.
        restart_log();
        Session s;
        ASSERT_EQ(s.status, 0);
        // Declared after the session, so the key objects are destroyed before the session is
        // cleaned up.
        Keys k;
        ASSERT_EQ(csr_genKey(&s.app, bits, kBase, &k.pub, &k.pvt), 0);
        ASSERT_NE(k.pub, nullptr);
        ASSERT_NE(k.pvt, nullptr);
        EXPECT_EQ(listing(kKeys), "phoneKey.pub\nphoneKey.pvtPKCS1\nphoneKey.pvtPKCS8\n");

        // Decrypting with openssl instead of the library's own reader keeps a mistake shared by
        // the library's writer and reader from cancelling out.
        Bytes pub = decrypt_with_openssl(path_of(kBase, "pub"));
        Bytes pkcs8 = decrypt_with_openssl(path_of(kBase, "pvtPKCS8"));
        Bytes pkcs1 = decrypt_with_openssl(path_of(kBase, "pvtPKCS1"));
        EXPECT_EQ(pub, key_der(k.pub, cryptoc::KI_RSAPublicBER));
        EXPECT_EQ(pkcs8, key_der(k.pvt, cryptoc::KI_PKCS_RSAPrivateBER));

        std::string text = openssl_on({"pkey", "-pubin", "-inform", "DER", "-noout", "-text"}, pub);
        EXPECT_NE(text.find("Public-Key: (" + std::to_string(bits) + " bit)"), std::string::npos)
            << text;
        EXPECT_NE(text.find("Exponent: 65537 (0x10001)"), std::string::npos) << text;
        EXPECT_EQ(openssl_on({"pkey", "-inform", "DER", "-check", "-noout"}, pkcs8),
                  "Key is valid\n");
        EXPECT_EQ(openssl_on({"pkey", "-inform", "DER", "-check", "-noout"}, pkcs1),
                  "Key is valid\n");
        // One key: openssl derives the same public key from each private
        // file, and gives the PKCS #1 file's very bytes for the PKCS #8 key.
        EXPECT_EQ(openssl_on({"pkey", "-inform", "DER", "-pubout", "-outform", "DER"}, pkcs8), pub);
        EXPECT_EQ(openssl_on({"pkey", "-inform", "DER", "-pubout", "-outform", "DER"}, pkcs1), pub);
        EXPECT_EQ(
            hex(openssl_on({"rsa", "-inform", "DER", "-traditional", "-outform", "DER"}, pkcs8)),
            hex(pkcs1));

        // The nine INTEGERs: version 0, then a modulus with its 0x00 in front.
        std::string parsed = openssl_on({"asn1parse", "-inform", "DER"}, pkcs1);
        // A two-prime RSAPrivateKey is a flat sequence: version, modulus, two exponents, two
        // primes, two CRT exponents and the coefficient, nine in all. Searching on from at + 1
        // steps past the match just counted.
        size_t integers = 0;
        for (size_t at = parsed.find("INTEGER"); at != std::string::npos;
             at = parsed.find("INTEGER", at + 1))
            ++integers;
        EXPECT_EQ(integers, 9u) << parsed;
        EXPECT_NE(parsed.find("l=   1 prim: INTEGER           :00\n"), std::string::npos);
        char modulus[32];
        // DER integers are signed, so a modulus with its top bit set needs a leading zero byte.
        // For 1024 bits that is 1024 / 8 + 1 = 129, printed as "l= 129" because asn1parse pads the
        // length to four columns.
        snprintf(modulus, sizeof modulus, "l=%4d prim: INTEGER", bits / 8 + 1);
        EXPECT_NE(parsed.find(modulus), std::string::npos)
            << "the modulus is one byte longer than its bits: the 0x00 in front";

        for (const char *line :
             {"csr_genKey: will try 1 times with timeout <0> sec", "genKey: generateRSAkeyPair ok",
              "genKey: saved public key to </flash0/sec/usr/keys/phoneKey.pub>",
              "genKey: saved pkcs8 private key to </flash0/sec/usr/keys/phoneKey.pvtPKCS8>",
              "genKey: saved pkcs1 private key to </flash0/sec/usr/keys/phoneKey.pvtPKCS1>"})
            EXPECT_EQ(logged(line).size(), 1u) << line;
    }
}

TEST_F(KeyPair, TheLoadedKeysSignAndVerifyAsThePair) {
    Session s;
    Keys k;
    ASSERT_EQ(csr_genKey(&s.app, 1024, kBase, &k.pub, &k.pvt), 0);

    // A second pair of objects, so that the signature below depends on what was read from the
    // files and not on the objects csr_genKey returned.
    Keys loaded;
    ASSERT_EQ(csr_loadKey(CSR_KEY_PRIVATE, &loaded.pvt, path_of(kBase, "pvtPKCS8").c_str()), 0);
    ASSERT_EQ(csr_loadKey(CSR_KEY_PUBLIC, &loaded.pub, path_of(kBase, "pub").c_str()), 0);
    EXPECT_EQ(key_der(loaded.pub, cryptoc::KI_RSAPublicBER),
              key_der(k.pub, cryptoc::KI_RSAPublicBER));

    const Bytes message = "certificate request body";
    testbed::TempDir dir;
    testbed::write_file(dir.file("pub.der"), decrypt_with_openssl(path_of(kBase, "pub")));
    testbed::write_file(dir.file("sig"), sign(loaded.pvt, message));
    auto verified = testbed::openssl({"dgst", "-sha1", "-verify", dir.file("pub.der"), "-keyform",
                                      "DER", "-signature", dir.file("sig")},
                                     message);
    EXPECT_EQ(verified.out, "Verified OK\n") << verified.err;

    // A private key is only ever PKCS #8: neither the public key file nor
    // the PKCS #1 file loads as one.
    Keys wrong;
    // 0x708 means the file was read and decrypted but its content was refused as a key; a file
    // that cannot be read gives 0x746 instead.
    EXPECT_EQ(csr_loadKey(CSR_KEY_PRIVATE, &wrong.pvt, path_of(kBase, "pub").c_str()), 0x708);
    EXPECT_EQ(wrong.pvt, nullptr);
    EXPECT_EQ(csr_loadKey(CSR_KEY_PRIVATE, &wrong.pvt, path_of(kBase, "pvtPKCS1").c_str()), 0x708);
    // The log is not restarted in this test, so a count of two also shows that the two successful
    // loads logged no such failure.
    EXPECT_EQ(logged("loadKey: B_SetKeyInfo failed st=").size(), 2u);
}

TEST_F(KeyPair, RequestsItCannotServeWriteNothing) {
    // The folder is 20 characters and the slash one more, hence the 21: the k's fill the rest up
    // to exactly CSR_KEY_BASE_PATH_MAX. The assertion below catches a change of kKeys that forgets
    // this number.
    const std::string longest =
        std::string(kKeys) + "/" + std::string(CSR_KEY_BASE_PATH_MAX - 21, 'k');
    ASSERT_EQ(longest.size(), size_t{CSR_KEY_BASE_PATH_MAX});
    // A named string, because the table keeps only its c_str() pointer and the string must outlive
    // the loop.
    const std::string tooLong = longest + "k";
    const struct {
        const char *what;
        int bits;
        const char *base;
        const char *text;
    } cases[] = {
        {"768 bits", 768, kBase, "csr_genkey: unsupported key size <768>, should be 512/1024/2048"},
        {"4096 bits", 4096, kBase, "csr_genkey: unsupported key size <4096>"},
        {"0 bits", 0, kBase, "csr_genkey: unsupported key size <0>"},
        {"no base path", 1024, nullptr, "genKey: null key file names"},
        {"a base path too long for the key file names", 512, tooLong.c_str(),
         "genKey: key file names too long"},
    };
    Session s;
    for (const auto &c : cases) {
        restart_log();
        Keys k;
        // The value 0x1 is no real object. csr_genKey has to null both pointers even when it
        // refuses the request, or the destructor of Keys would pass 0x1 to B_DestroyKeyObject.
        k.pub = reinterpret_cast<cryptoc::B_KEY_OBJ>(0x1);  // set to NULL first
        k.pvt = reinterpret_cast<cryptoc::B_KEY_OBJ>(0x1);
        EXPECT_EQ(csr_genKey(&s.app, c.bits, c.base, &k.pub, &k.pvt), 1) << c.what;
        EXPECT_EQ(k.pub, nullptr) << c.what;
        EXPECT_EQ(k.pvt, nullptr) << c.what;
        EXPECT_EQ(logged(c.text).size(), 1u) << c.what;
        EXPECT_EQ(listing(kKeys), "") << c.what;
    }

    // The longest base path there is room for is taken whole.
    Keys k;
    // This success has to come after the loop, whose passes expect an empty folder. ".pvtPKCS8" is
    // one of the two longest suffixes, so finding that file under its full name shows that the
    // path was not cut.
    ASSERT_EQ(csr_genKey(&s.app, 512, longest.c_str(), &k.pub, &k.pvt), 0);
    EXPECT_TRUE(testbed::file_exists(longest + ".pvtPKCS8"));
}

TEST_F(KeyPair, AFailedWriteLeavesTheKeysWithTheCaller) {
    Session s;
    Keys k;
    // The folder does not exist, so the first write, that of the public key, fails. The call
    // returns 1 yet still hands over both objects, which the caller must then destroy; here Keys
    // does it.
    EXPECT_EQ(csr_genKey(&s.app, 512, "/flash0/sec/none/phoneKey", &k.pub, &k.pvt), 1);
    EXPECT_EQ(logged("WriteDataToEncryptFile : fopen failed, /flash0/sec/none/phoneKey.pub").size(),
              1u);
    EXPECT_EQ(logged("genKey: SaveEncryptKeyToFile failed for pub key").size(), 1u);
    EXPECT_NE(key_der(k.pvt, cryptoc::KI_PKCS_RSAPrivateBER), "");
}

// The request job marks the handset busy while it runs; a process that ends
// after generating a key pair clears the mark, whatever became of the pair.
TEST_F(KeyPair, AProcessThatGeneratedAPairClearsTheGenerationStatusAtExit) {
    // getStatusInfo reports success as 1, not 0. Only the certificate generation bit is tested, so
    // other bits in dpmDisable do not affect the answer.
    auto busy = [] {
        StatusInfo status{};
        EXPECT_EQ(getStatusInfo(&status), 1);
        return (status.dpmDisable & DPM_DISABLE_CERT_GENERATION) != 0;
    };
    // The mark is cleared when a process ends, so the work runs in a separate program and the test
    // reads the shared status afterwards.
    const std::string tool = testbed::program("key-files");
    ASSERT_EQ(setCertGenerationStatus(1), 1);
    // The control case: a process that fails without generating anything must leave the mark set.
    // It has to run before genkey, which clears the mark.
    auto load = testbed::run_command({tool, "load", "2", "/flash0/sec/none/key"});
    EXPECT_NE(load.status, 0);
    EXPECT_TRUE(busy()) << "no pair was generated: the mark stays";

    auto gen = testbed::run_command({tool, "genkey", "/flash0/sec/none/phoneKey", "512"});
    EXPECT_NE(gen.status, 0) << "its files could not be written";
    EXPECT_FALSE(busy());
}

}  // namespace
