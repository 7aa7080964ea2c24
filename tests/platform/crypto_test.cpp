// The crypto kit layer's own promises, which the Parts' code relies on:
// AES-128-CBC that gives the published test vectors, the chooser and the
// output room honoured before anything is written, the status numbers of
// each misuse, and the ownership of kit objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/crypto/cryptoc.h"
#include "platform/crypto/sslc.h"
#include "testbed/common/journal_text.h"

namespace {

using namespace cryptoc;
using testbed::text::hex;
using testbed::text::unhex;

// A chooser lists the methods a kit call may use, closed by a null pointer. The kit gets no count,
// so the last entry must stay null.
const B_ALGORITHM_METHOD *const kBoth[] = {&AM_AES_CBC_ENCRYPT, &AM_AES_CBC_DECRYPT, nullptr};
// Without the encrypt method in its list, an encrypt init must be refused even though the key and
// the algorithm are good.
const B_ALGORITHM_METHOD *const kDecryptOnly[] = {&AM_AES_CBC_DECRYPT, nullptr};

// NIST SP 800-38A, F.2.1 CBC-AES128.Encrypt.
const std::string kKey = unhex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kIv = unhex("000102030405060708090a0b0c0d0e0f");
const std::string kPlain = unhex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kCipher = unhex(
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");

// One algorithm object and one key object, ready for an init call. The checks are EXPECT and not
// ASSERT because gtest's fatal assertions cannot be used in constructors or destructors.
struct Objects {
    B_ALGORITHM_OBJ alg = nullptr;
    B_KEY_OBJ key = nullptr;
    Objects(const std::string &iv = kIv, const std::string &k = kKey) {
        // ITEM takes a pointer to non-const bytes, hence the const_cast. It points into the string
        // and carries the length, so a short key or IV can be given on purpose.
        ITEM ivItem{reinterpret_cast<unsigned char *>(const_cast<char *>(iv.data())),
                    static_cast<unsigned int>(iv.size())};
        ITEM keyItem{reinterpret_cast<unsigned char *>(const_cast<char *>(k.data())),
                     static_cast<unsigned int>(k.size())};
        EXPECT_EQ(B_CreateAlgorithmObject(&alg), 0);
        EXPECT_EQ(B_SetAlgorithmInfo(alg, AI_AES_CBCPad, &ivItem), 0);
        EXPECT_EQ(B_CreateKeyObject(&key), 0);
        EXPECT_EQ(B_SetKeyInfo(key, KI_Item, &keyItem), 0);
    }
    // Runs also when an ASSERT leaves the test early, so the objects are released on every path
    // out of a test. Each destroy call gets the handle's address and must set the handle to null.
    ~Objects() {
        B_DestroyKeyObject(&key);
        B_DestroyAlgorithmObject(&alg);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(alg, nullptr);
    }
};

// Only a view of the string's bytes: the pointer holds as long as the string lives unchanged.
const unsigned char *u(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

TEST(CryptoKitCipher, GivesTheNistVectorsAndAWholePaddingBlock) {
    Objects o;
    ASSERT_EQ(B_EncryptInit(o.alg, o.key, kBoth, nullptr), 0);
    // Room for 64 bytes of ciphertext, the 16-byte padding block and 16 bytes to spare.
    std::vector<unsigned char> out(64 + 16 + 16);
    unsigned int a = 0, b = 0;
    // In two pieces, the first not on a block boundary.
    ASSERT_EQ(B_EncryptUpdate(o.alg, out.data(), &a, 7 + 15, u(kPlain), 7, nullptr, nullptr), 0);
    // Seven bytes do not fill a block, so the kit keeps them and reports no output.
    ASSERT_EQ(a, 0u);
    ASSERT_EQ(B_EncryptUpdate(o.alg, out.data(), &a, 57 + 15, u(kPlain) + 7, 57, nullptr, nullptr),
              0);
    // The 7 bytes kept and the 57 new ones make 64, so four whole blocks come out at once.
    ASSERT_EQ(a, 64u);
    ASSERT_EQ(B_EncryptFinal(o.alg, out.data() + a, &b, 16, nullptr, nullptr), 0);
    ASSERT_EQ(b, 16u) << "64 bytes take a whole block of padding";
    // The published vector has no padding, so the last 16 bytes are left out of this comparison
    // and checked by the decryption below.
    EXPECT_EQ(hex(std::string(out.begin(), out.begin() + 64)), hex(kCipher));

    Objects d;
    ASSERT_EQ(B_DecryptInit(d.alg, d.key, kBoth, nullptr), 0);
    std::string whole(out.begin(), out.begin() + 80);
    std::vector<unsigned char> plain(80 + 16);
    ASSERT_EQ(B_DecryptUpdate(d.alg, plain.data(), &a, 96, u(whole), 80, nullptr, nullptr), 0);
    ASSERT_EQ(B_DecryptFinal(d.alg, plain.data() + a, &b, 16, nullptr, nullptr), 0);
    // The string comparison covers the length too, so a + b must be 64. How the bytes divide
    // between update and final is left open.
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + a + b), kPlain);
}

TEST(CryptoKitCipher, RefusesMisuseWithItsStatusAndWritesNothing) {
    // The 0xee bytes here and the 99 in n are marks: any write by a refused call would change
    // them.
    std::vector<unsigned char> out(64, 0xee);
    unsigned int n = 99;
    {
        Objects o;
        EXPECT_EQ(B_EncryptUpdate(o.alg, out.data(), &n, 64, u(kPlain), 16, nullptr, nullptr),
                  BE_NOT_INITIALIZED);
        EXPECT_EQ(B_EncryptInit(o.alg, o.key, kDecryptOnly, nullptr), BE_METHOD_NOT_IN_CHOOSER);
        EXPECT_EQ(B_EncryptInit(o.alg, o.key, nullptr, nullptr), BE_METHOD_NOT_IN_CHOOSER);
        // The two refused inits must leave the object usable, so this one succeeds on the same
        // object.
        ASSERT_EQ(B_EncryptInit(o.alg, o.key, kBoth, nullptr), 0);
        // An object set up for encryption counts as not initialized for decryption.
        EXPECT_EQ(B_DecryptFinal(o.alg, out.data(), &n, 64, nullptr, nullptr), BE_NOT_INITIALIZED);
        // An update wants room for its input plus 15 bytes, whatever it will really write: 16
        // bytes of input need 31, and 30 is one short.
        EXPECT_EQ(B_EncryptUpdate(o.alg, out.data(), &n, 16 + 14, u(kPlain), 16, nullptr, nullptr),
                  BE_OUTPUT_LEN);
        // The final call may write a whole padding block, so 15 bytes of room are one too few.
        EXPECT_EQ(B_EncryptFinal(o.alg, out.data(), &n, 15, nullptr, nullptr), BE_OUTPUT_LEN);
        // Checked once after all the refusals above, so it covers each of them.
        EXPECT_EQ(n, 99u);
        for (unsigned char c : out) ASSERT_EQ(c, 0xee);
    }
    {
        // The constructor expects the 8-byte key to be accepted by B_SetKeyInfo; its length is
        // refused only when an init pairs it with AES-128.
        Objects o(kIv, kKey.substr(0, 8));
        EXPECT_EQ(B_EncryptInit(o.alg, o.key, kBoth, nullptr), BE_WRONG_KEY_FOR_ALGORITHM);
    }
    {
        // Built by hand, since Objects expects its algorithm info to be accepted.
        B_ALGORITHM_OBJ alg = nullptr;
        ASSERT_EQ(B_CreateAlgorithmObject(&alg), 0);
        ITEM shortIv{reinterpret_cast<unsigned char *>(const_cast<char *>(kIv.data())), 8};
        EXPECT_EQ(B_SetAlgorithmInfo(alg, AI_AES_CBCPad, &shortIv), BE_ALGORITHM_INFO);
        // A key info type on an algorithm object ends in the same status as a bad IV.
        EXPECT_EQ(B_SetAlgorithmInfo(alg, KI_Item, &shortIv), BE_ALGORITHM_INFO);
        B_DestroyAlgorithmObject(&alg);
    }
}

TEST(CryptoKitCipher, DecryptionFinalTellsACutInputFromABadPadding) {
    Objects o;
    ASSERT_EQ(B_EncryptInit(o.alg, o.key, kBoth, nullptr), 0);
    std::vector<unsigned char> c(48);
    unsigned int a = 0, b = 0;
    // Of 20 bytes, 16 fill a block and 4 wait for the final call, which adds 12 bytes of 0x0c: 32
    // in all.
    ASSERT_EQ(B_EncryptUpdate(o.alg, c.data(), &a, 20 + 15, u(kPlain), 20, nullptr, nullptr), 0);
    ASSERT_EQ(B_EncryptFinal(o.alg, c.data() + a, &b, 16, nullptr, nullptr), 0);
    std::string cipher(c.begin(), c.begin() + a + b);
    ASSERT_EQ(cipher.size(), 32u);

    std::string badPadding = cipher;
    // In CBC a ciphertext block is XORed into the next plaintext block, so this bit turns the
    // final 0x0c into 0x0d. Thirteen bytes of 0x0d would then be needed, but the others are still
    // 0x0c.
    badPadding[15] ^= 0x01;  // flips the last plaintext byte: a padding of 0x0d
    const struct {
        const char *what;
        std::string in;
        int status;
    } cases[] = {
        {"cut", cipher.substr(0, 31), BE_INPUT_LEN},
        {"bad padding", badPadding, BE_INPUT_DATA},
    };
    for (const auto &k : cases) {
        Objects d;
        ASSERT_EQ(B_DecryptInit(d.alg, d.key, kBoth, nullptr), 0);
        std::vector<unsigned char> p(64);
        // The update accepts both inputs; only the final call can know that no more data follows
        // and judge the end.
        ASSERT_EQ(B_DecryptUpdate(d.alg, p.data(), &a, 64, u(k.in),
                                  static_cast<unsigned>(k.in.size()), nullptr, nullptr),
                  0)
            << k.what;
        EXPECT_EQ(B_DecryptFinal(d.alg, p.data() + a, &b, 16, nullptr, nullptr), k.status)
            << k.what;
    }
}

TEST(CryptoKitKeys, AGenericKeyOwnsWhatItIsGivenAndRefusesASecond) {
    // Any odd 1024-bit number serves as a modulus here.
    std::string modulus(128, '\x5a');
    // The top bit makes the number a full 1024 bits long, and the last byte, 1, makes it odd.
    modulus[0] = '\xc3';
    modulus[127] = '\x01';
    const unsigned char e[] = {1, 0, 1};
    sslc::RSA *rsa = sslc::RSA_new();
    // These calls return 1 for success and 0 for refusal, the reverse of the B_ calls' 0 for
    // success.
    ASSERT_EQ(sslc::RSA_set(rsa, u(modulus), 128, e, sizeof e), 1);
    EXPECT_EQ(sslc::RSA_size(rsa), 128);
    EXPECT_EQ(sslc::RSA_set(rsa, u(modulus), 128, e, sizeof e), 0) << "set once";

    sslc::EVP_PKEY *pkey = sslc::EVP_PKEY_new();
    // From here pkey owns rsa, so the test must not free rsa itself.
    ASSERT_EQ(sslc::EVP_PKEY_assign_RSA(pkey, rsa), 1);
    EXPECT_EQ(sslc::EVP_PKEY_get_RSA(pkey), rsa) << "the key it was given";
    sslc::RSA *second = sslc::RSA_new();
    ASSERT_EQ(sslc::RSA_set(second, u(modulus), 128, e, sizeof e), 1);
    EXPECT_EQ(sslc::EVP_PKEY_assign_RSA(pkey, second), 0);
    sslc::RSA_free(second);     // not handed over: still the caller's
    sslc::EVP_PKEY_free(pkey);  // frees rsa too; ASan would see a leak or a double free

    sslc::RSA *zero = sslc::RSA_new();
    // The exponent pointer is good but its length is 0. The refused call leaves the key empty,
    // with size 0, and it still has to be freed.
    EXPECT_EQ(sslc::RSA_set(zero, u(modulus), 128, e, 0), 0) << "no exponent";
    EXPECT_EQ(sslc::RSA_size(zero), 0);
    sslc::RSA_free(zero);
}

}  // namespace
