// The kit's SHA-1 generator: FIPS 186-2's generator over the digest of what
// was mixed in (checked against a reference whose G gives the published
// vector), every output through the program's check, and RSA key
// generation that draws from nothing but the random object it is given.
#define OPENSSL_SUPPRESS_DEPRECATED  // the reference G: SHA-1 compression
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>

#include "platform/crypto/cryptoc.h"
#include "testbed/common/journal_text.h"
#include "tests/platform/output_check.h"

namespace {

using namespace cryptoc;
using testbed::text::hex;
using testbed::text::unhex;

// G(t, c) of FIPS 186-2 Appendix 3.3, written here from the standard.
std::string reference_g(const std::string &xval) {
    // SHA1_Init loads the standard starting value into h0 to h4, which serves as t. SHA1_Transform
    // then compresses one raw block; a full SHA-1 call would add padding and a length and give a
    // different result.
    SHA_CTX c;
    SHA1_Init(&c);
    // The 20 bytes of xval are followed by 44 zero bytes to fill the block. The copy is
    // unconditional, so xval must hold at least 20 bytes.
    unsigned char block[64] = {};
    memcpy(block, xval.data(), 20);
    SHA1_Transform(&c, block);
    std::string out(20, '\0');
    const SHA_LONG h[] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    // Words are written high byte first: byte 5, for example, is h[1] >> 16, cut to eight bits.
    for (int i = 0; i < 20; ++i) out[i] = static_cast<char>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

// Blocks of the generator from xkey, which it advances.
std::string reference_blocks(std::string &xkey, size_t n) {
    // Each round sets xkey to (1 + xkey + x) mod 2^160. The addition runs from the last byte to
    // the first, and the starting carry supplies the 1. With last bytes 0xff and 0x00 the sum is
    // 0x100, so 0x00 is stored and 1 carries on. The carry out of byte 0 is dropped.
    std::string out;
    while (out.size() < n) {
        std::string x = reference_g(xkey);
        unsigned carry = 1;
        for (int i = 19; i >= 0; --i) {
            unsigned sum =
                static_cast<unsigned char>(xkey[i]) + static_cast<unsigned char>(x[i]) + carry;
            xkey[i] = static_cast<char>(sum);
            carry = sum >> 8;
        }
        out += x;
    }
    // Only whole blocks are made, so for n = 45 three blocks give 60 bytes and the last 15 are
    // lost, not kept for the next call. With n = 0 xkey stays as it was.
    return out.substr(0, n);
}

std::string sha1(const std::string &data) {
    unsigned char md[20];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char *>(md), n);
}

const unsigned char *u(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

// Owns a generator object that is initialised but not yet seeded: mix() has to succeed before
// take() can. The constructor uses EXPECT because gtest's ASSERT macros need a function returning
// void.
struct Random {
    B_ALGORITHM_OBJ obj = nullptr;
    explicit Random(B_ALGORITHM_CHOOSER chooser = FixedChooser) {
        EXPECT_EQ(B_CreateAlgorithmObject(&obj), 0);
        EXPECT_EQ(B_SetAlgorithmInfo(obj, AI_X962Random_V0, nullptr), 0);
        EXPECT_EQ(B_RandomInit(obj, chooser, nullptr), 0);
    }
    ~Random() { B_DestroyAlgorithmObject(&obj); }
    int mix(const std::string &s) {
        return B_RandomUpdate(obj, u(s), static_cast<unsigned>(s.size()), nullptr);
    }
    std::string take(size_t n, int expect = 0) {
        // The 0x55 filling makes clearing visible: if a refused call left the buffer alone, the
        // result would not be all zeros.
        std::string out(n, '\x55');
        EXPECT_EQ(B_GenerateRandomBytes(obj, reinterpret_cast<unsigned char *>(out.data()),
                                        static_cast<unsigned>(n), nullptr),
                  expect);
        return out;
    }
};

class CryptoKitRandom : public ::testing::Test {
  protected:
    // The record of outputs and the answer given are shared by all tests in the program, so each
    // test starts with an empty record and an accepting check.
    void SetUp() override {
        outputcheck::clear();
        outputcheck::answer_with(0);
    }
    // Restores the accepting answer even when a test that set a refusal ends early on an ASSERT.
    void TearDown() override { outputcheck::answer_with(0); }
};

TEST_F(CryptoKitRandom, TheReferenceGivesTheStandardsVector) {
    // FIPS 186-2 change notice 1: XKEY and the two w that follow from it.
    std::string xkey = unhex("bd029bbe7f51960bcf9edb2b61f06f0feb5a38b6");
    // Forty bytes are two blocks, so the second one also proves the step that advances xkey.
    EXPECT_EQ(hex(reference_blocks(xkey, 40)),
              "2070b3223dba372fde1c0ffc7b2e3b498b260614"
              "3c6c18bacb0f6c55babb13788e20d737a3275116");
}

TEST_F(CryptoKitRandom, OutputIsTheGeneratorOverTheDigestOfWhatWasMixed) {
    Random r;
    ASSERT_EQ(r.mix("seed material, "), 0);
    ASSERT_EQ(r.mix("in two pieces"), 0);
    // The two pieces count as one message: the starting XKEY is the digest of their concatenation,
    // and the split leaves no trace.
    std::string xkey = sha1("seed material, in two pieces");
    // Three blocks, the last cut: it still moves XKEY on.
    EXPECT_EQ(hex(r.take(45)), hex(reference_blocks(xkey, 45)));
    EXPECT_EQ(hex(r.take(20)), hex(reference_blocks(xkey, 20)));

    // A later collection begins with the current XKEY.
    ASSERT_EQ(r.mix("more"), 0);
    // By now xkey has moved on four blocks, three for the 45 bytes and one for the 20. The new
    // state is the digest of those 20 bytes followed by the new material.
    xkey = sha1(xkey + "more");
    EXPECT_EQ(hex(r.take(7)), hex(reference_blocks(xkey, 7)));
}

TEST_F(CryptoKitRandom, EveryOutputGoesThroughTheCheckWhichMayRefuseIt) {
    Random r;
    ASSERT_EQ(r.mix("x"), 0);
    // The three calls run in the order declared, which the indexes below rely on. A request for no
    // bytes still reaches the check and counts as the third entry.
    std::string a = r.take(20), b = r.take(200), c = r.take(0);
    ASSERT_EQ(outputcheck::seen().size(), 3u);
    EXPECT_EQ(outputcheck::seen()[0].bytes, a);
    EXPECT_EQ(outputcheck::seen()[1].bytes, b);
    EXPECT_EQ(outputcheck::seen()[2].bytes, "");

    outputcheck::answer_with(BE_RANDOM_FAILED);
    std::string refused = r.take(16, BE_RANDOM_FAILED);
    EXPECT_EQ(refused, std::string(16, '\0')) << "a refused output is cleared";
    // The recorded bytes must differ from zeros, which shows that clearing happens after the check
    // has looked.
    EXPECT_NE(outputcheck::seen().back().bytes, std::string(16, '\0'))
        << "the check saw the real output";
}

TEST_F(CryptoKitRandom, RefusesToRunUnseededOrOutsideItsChooser) {
    // Initialised but never mixed, so the refusal comes from generation itself. The buffer is
    // still cleared, and the check is still told, with the error as its status.
    Random unseeded;
    EXPECT_EQ(unseeded.take(20, BE_RANDOM_NOT_INITIALIZED), std::string(20, '\0'));
    ASSERT_FALSE(outputcheck::seen().empty());
    EXPECT_EQ(outputcheck::seen().back().status, BE_RANDOM_NOT_INITIALIZED);

    const B_ALGORITHM_METHOD *const aesOnly[] = {&AM_AES_CBC_ENCRYPT, nullptr};
    // A bare object is used because Random would run all the setup steps at once. Here each call
    // is tried before the step it depends on, and every early call has its own error code.
    B_ALGORITHM_OBJ obj = nullptr;
    ASSERT_EQ(B_CreateAlgorithmObject(&obj), 0);
    unsigned char byte = 0;
    EXPECT_EQ(B_GenerateRandomBytes(obj, &byte, 1, nullptr), BE_RANDOM_OBJ);
    ITEM xseed{&byte, 1};
    EXPECT_EQ(B_SetAlgorithmInfo(obj, AI_X962Random_V0, &xseed), BE_ALGORITHM_INFO);
    ASSERT_EQ(B_SetAlgorithmInfo(obj, AI_X962Random_V0, nullptr), 0);
    EXPECT_EQ(B_RandomUpdate(obj, &byte, 1, nullptr), BE_NOT_INITIALIZED);
    EXPECT_EQ(B_RandomInit(obj, aesOnly, nullptr), BE_METHOD_NOT_IN_CHOOSER);
    B_DestroyAlgorithmObject(&obj);
}

// --- key pairs ---

struct Pair {
    B_KEY_OBJ pub = nullptr, pvt = nullptr;
    int status = -1;
    // The outcome of generation is stored, not expected to be 0, so that tests can ask for
    // failures. The random object is borrowed and must be destroyed by its owner; the two key
    // objects belong to the Pair.
    Pair(B_ALGORITHM_OBJ random, unsigned bits = 512) {
        // Big-endian 01 00 01, which is 65537.
        unsigned char e[] = {1, 0, 1};
        A_RSA_KEY_GEN_PARAMS params{bits, {e, sizeof e}};
        B_ALGORITHM_OBJ gen = nullptr;
        EXPECT_EQ(B_CreateAlgorithmObject(&gen), 0);
        EXPECT_EQ(B_SetAlgorithmInfo(gen, AI_RSAKeyGen, &params), 0);
        EXPECT_EQ(B_GenerateInit(gen, FixedChooser, nullptr), 0);
        EXPECT_EQ(B_CreateKeyObject(&pub), 0);
        EXPECT_EQ(B_CreateKeyObject(&pvt), 0);
        status = B_GenerateKeyPair(gen, pub, pvt, random, nullptr);
        B_DestroyAlgorithmObject(&gen);
    }
    ~Pair() {
        B_DestroyKeyObject(&pub);
        B_DestroyKeyObject(&pvt);
    }
    // Returns an empty string when the key object cannot give the form, which the tests use as the
    // sign that no such key is there.
    std::string der(B_KEY_OBJ key, B_INFO_TYPE form) const {
        void *info = nullptr;
        if (B_GetKeyInfo(&info, key, form) != 0) return {};
        const auto *item = static_cast<const ITEM *>(info);
        return std::string(reinterpret_cast<char *>(item->data), item->len);
    }
};

TEST_F(CryptoKitRandom, AKeyPairIsMadeOfTheRandomObjectsOutputAlone) {
    // Drawing advances a generator, so each pair gets its own; a and b agree only because both
    // start fresh from the same seed.
    Random a, b, c;
    a.mix("the same seed");
    b.mix("the same seed");
    c.mix("another seed");
    Pair first(a.obj);
    ASSERT_EQ(first.status, 0);
    // Read before the other pairs are made, since their draws go into the same record.
    size_t drawn = outputcheck::seen().size();
    EXPECT_GT(drawn, 2u) << "candidates and witnesses all came through the generator";
    Pair again(b.obj), other(c.obj);
    ASSERT_EQ(again.status, 0);
    ASSERT_EQ(other.status, 0);
    std::string key = first.der(first.pvt, KI_PKCS_RSAPrivateBER);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key, again.der(again.pvt, KI_PKCS_RSAPrivateBER)) << "same seed, same key";
    EXPECT_NE(key, other.der(other.pvt, KI_PKCS_RSAPrivateBER));
    EXPECT_EQ(first.der(first.pub, KI_RSAPublicBER), first.der(first.pvt, KI_RSAPublicBER));
    EXPECT_EQ(first.der(first.pub, KI_PKCS_RSAPrivateBER), "") << "the public object is public";
}

TEST_F(CryptoKitRandom, AKeyPairStopsWhenItsGeneratorIsRefused) {
    Random r;
    r.mix("seed");
    // Set after seeding and before the Pair, whose constructor does the generating. Both key
    // objects must then stay without a key.
    outputcheck::answer_with(BE_RANDOM_FAILED);
    Pair p(r.obj);
    EXPECT_EQ(p.status, BE_RANDOM_FAILED);
    EXPECT_EQ(p.der(p.pvt, KI_PKCS_RSAPrivateBER), "");
    EXPECT_EQ(p.der(p.pub, KI_RSAPublicBER), "");
}

TEST_F(CryptoKitRandom, KeyGenerationRefusesWhatItCannotMake) {
    Random r;
    r.mix("seed");
    // The second array is 65536, one below the usual exponent and even.
    unsigned char e[] = {1, 0, 1}, even[] = {1, 0, 0};
    const struct {
        const char *what;
        A_RSA_KEY_GEN_PARAMS params;
        int set, init;
    } cases[] = {
        {"an even exponent", {1024, {even, 3}}, BE_ALGORITHM_INFO, 0},
        {"no exponent", {1024, {e, 0}}, BE_ALGORITHM_INFO, 0},
        {"a modulus below 512 bits", {256, {e, 3}}, 0, BE_MODULUS_LEN},
    };
    for (const auto &k : cases) {
        B_ALGORITHM_OBJ gen = nullptr;
        ASSERT_EQ(B_CreateAlgorithmObject(&gen), 0);
        EXPECT_EQ(B_SetAlgorithmInfo(gen, AI_RSAKeyGen, &k.params), k.set) << k.what;
        // Exponents are refused when the parameters are set, the modulus size only at
        // initialisation. The init column therefore matters only where setting succeeds.
        if (k.set == 0) {
            EXPECT_EQ(B_GenerateInit(gen, FixedChooser, nullptr), k.init) << k.what;
        }
        B_DestroyAlgorithmObject(&gen);
    }
    Pair withoutRandom(nullptr);
    EXPECT_EQ(withoutRandom.status, BE_RANDOM_OBJ);
}

}  // namespace
