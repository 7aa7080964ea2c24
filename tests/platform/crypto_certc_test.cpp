// The kit's key forms, certificate objects, DER encoders and sessions, on
// keys and certificates the openssl command line made: each form is taken
// only as itself, what goes in comes out byte for byte, and a session asks
// its provider for the random object once and re-seeds it on every later use.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "platform/crypto/certc.h"
#include "testbed/common/journal_text.h"
#include "testbed/lib/openssl_cli.h"
#include "testbed/lib/testbed.h"

namespace {

using namespace cryptoc;
using testbed::text::hex;

// A failed command is reported with its error text, but the test goes on with whatever output
// there was.
std::string run_openssl(const std::vector<std::string> &args, const std::string &in = {}) {
    auto r = testbed::openssl(args, in);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// An algorithm identifier under the older OIW dsa OID: what the kit's
// non-X9.57 DSA forms hold.
std::string as_oiw_public(const std::string &der) {
    // The d2i functions advance the pointer they are given, so they get this copy.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.data());
    X509_PUBKEY *spki = d2i_X509_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    const unsigned char *key = nullptr;
    int keyLen = 0;
    X509_ALGOR *alg = nullptr;
    // The get0 calls hand out pointers into spki without giving them away, so spki must live until
    // the key and parameters have been copied.
    X509_PUBKEY_get0_param(nullptr, &key, &keyLen, &alg, spki);
    const void *pval = nullptr;
    int ptype = 0;
    X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
    X509_PUBKEY *oiw = X509_PUBKEY_new();
    // The set0 call below takes ownership of what it is given. With copies, oiw and spki each free
    // their own memory; the borrowed pointers would be freed twice.
    auto *params = ASN1_STRING_dup(static_cast<const ASN1_STRING *>(pval));
    auto *bits = static_cast<unsigned char *>(OPENSSL_memdup(key, static_cast<size_t>(keyLen)));
    // Only the algorithm identifier changes; the DSA parameters and the key bits are the same, so
    // both encodings describe one key.
    X509_PUBKEY_set0_param(oiw, OBJ_nid2obj(NID_dsa_2), ptype, params, bits, keyLen);
    unsigned char *out = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, which is why it goes back
    // through OPENSSL_free after the copy.
    int n = i2d_X509_PUBKEY(oiw, &out);
    std::string r(reinterpret_cast<char *>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    X509_PUBKEY_free(oiw);
    X509_PUBKEY_free(spki);
    return r;
}

// The private counterpart, over PKCS #8: unwrap, copy the parameters and key octets, and wrap them
// again with the other identifier. The same ownership rules hold for the get0 and set0 calls.
std::string as_oiw_private(const std::string &der) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.data());
    PKCS8_PRIV_KEY_INFO *p8 = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    const unsigned char *key = nullptr;
    int keyLen = 0;
    const X509_ALGOR *alg = nullptr;
    PKCS8_pkey_get0(nullptr, &key, &keyLen, &alg, p8);
    const void *pval = nullptr;
    int ptype = 0;
    X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
    PKCS8_PRIV_KEY_INFO *oiw = PKCS8_PRIV_KEY_INFO_new();
    auto *params = ASN1_STRING_dup(static_cast<const ASN1_STRING *>(pval));
    auto *bits = static_cast<unsigned char *>(OPENSSL_memdup(key, static_cast<size_t>(keyLen)));
    PKCS8_pkey_set0(oiw, OBJ_nid2obj(NID_dsa_2), 0, ptype, params, bits, keyLen);
    unsigned char *out = nullptr;
    int n = i2d_PKCS8_PRIV_KEY_INFO(oiw, &out);
    std::string r(reinterpret_cast<char *>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    PKCS8_PRIV_KEY_INFO_free(oiw);
    PKCS8_PRIV_KEY_INFO_free(p8);
    return r;
}

// One RSA and one DSA key and a certificate, in every encoding the tests
// need, made once for the binary.
struct Fixtures {
    testbed::TempDir dir;
    std::string rsaSpki, rsaPkcs8, rsaPkcs1, rsaModulus;
    std::string dsaSpki, dsaPkcs8, dsaOiwSpki, dsaOiwPkcs8;
    std::string certDer, certPem;

    Fixtures() {
        std::string rsa = dir.file("rsa.pem"), dsa = dir.file("dsa.pem");
        // The 1024 bits matter to the signature test, which expects 128 bytes and tries a buffer
        // of 127.
        run_openssl(
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", rsa});
        rsaSpki = run_openssl({"pkey", "-in", rsa, "-pubout", "-outform", "DER"});
        rsaPkcs8 = run_openssl({"pkcs8", "-topk8", "-nocrypt", "-in", rsa, "-outform", "DER"});
        // The traditional form is bare PKCS #1, without the PKCS #8 wrapper; the tests use it as
        // an encoding to be refused.
        rsaPkcs1 = run_openssl({"rsa", "-in", rsa, "-traditional", "-outform", "DER"});
        rsaModulus = run_openssl({"rsa", "-in", rsa, "-noout", "-modulus"});
        std::string params = dir.file("dsaparam.pem");
        // DSA keys are generated from domain parameters, so those must be made first.
        run_openssl({"genpkey", "-genparam", "-algorithm", "DSA", "-pkeyopt",
                     "dsa_paramgen_bits:1024", "-out", params});
        run_openssl({"genpkey", "-paramfile", params, "-out", dsa});
        dsaSpki = run_openssl({"pkey", "-in", dsa, "-pubout", "-outform", "DER"});
        dsaPkcs8 = run_openssl({"pkcs8", "-topk8", "-nocrypt", "-in", dsa, "-outform", "DER"});
        dsaOiwSpki = as_oiw_public(dsaSpki);
        dsaOiwPkcs8 = as_oiw_private(dsaPkcs8);
        certPem =
            run_openssl({"req", "-x509", "-key", rsa, "-subj", "/CN=handset test", "-days", "2"});
        // Converted from the PEM text, not made anew: a second certificate would differ in its
        // bytes.
        certDer = run_openssl({"x509", "-outform", "DER"}, certPem);
    }
};

// Built on the first call and shared from then on, because key generation is slow. The directory
// lasts until the program ends, and the signature test puts its files there too.
const Fixtures &fixtures() {
    static Fixtures f;
    return f;
}

// Borrows the string's bytes, so the string must outlive the ITEM and stay unchanged while it is
// in use. The cast is there only because ITEM has no const form.
ITEM item(const std::string &s) {
    return {reinterpret_cast<unsigned char *>(const_cast<char *>(s.data())),
            static_cast<unsigned int>(s.size())};
}

// Owns one key object for a scope, so that a test that leaves early through an ASSERT still
// destroys it.
struct Key {
    B_KEY_OBJ obj = nullptr;
    Key() { EXPECT_EQ(B_CreateKeyObject(&obj), 0); }
    ~Key() { B_DestroyKeyObject(&obj); }
    int set(B_INFO_TYPE form, const std::string &der) {
        ITEM i = item(der);
        return B_SetKeyInfo(obj, form, &i);
    }
    // Checks the status against the expected one and copies the bytes out. With no information
    // returned the result is an empty string, so a call for an expected refusal can ignore it.
    // Only for forms that return an ITEM.
    std::string get(B_INFO_TYPE form, int expect = 0) {
        void *info = nullptr;
        EXPECT_EQ(B_GetKeyInfo(&info, obj, form), expect);
        if (!info) return {};
        const auto *i = static_cast<const ITEM *>(info);
        return std::string(reinterpret_cast<char *>(i->data), i->len);
    }
};

TEST(CryptoKitKeyForms, EachFormTakesItsOwnEncodingAndNothingElse) {
    const Fixtures &f = fixtures();
    const struct {
        const char *what;
        B_INFO_TYPE form;
        // A reference, yet rows may be given temporaries such as the shortened key: binding them
        // in the braces keeps them alive as long as the array.
        const std::string &der;
        int status;
    } cases[] = {
        {"RSA public key", KI_RSAPublicBER, f.rsaSpki, 0},
        {"RSA PKCS #8", KI_PKCS_RSAPrivateBER, f.rsaPkcs8, 0},
        {"DSA public key (X9.57)", KI_DSAPublicX957BER, f.dsaSpki, 0},
        {"DSA PKCS #8 (X9.57)", KI_DSAPrivateX957BER, f.dsaPkcs8, 0},
        {"DSA public key (OIW)", KI_DSAPublicBER, f.dsaOiwSpki, 0},
        {"DSA PKCS #8 (OIW)", KI_DSAPrivateBER, f.dsaOiwPkcs8, 0},
        {"a public key as a private one", KI_PKCS_RSAPrivateBER, f.rsaSpki, BE_KEY_INFO},
        {"PKCS #1 as PKCS #8", KI_PKCS_RSAPrivateBER, f.rsaPkcs1, BE_KEY_INFO},
        {"a DSA key as an RSA one", KI_RSAPublicBER, f.dsaSpki, BE_KEY_INFO},
        {"an RSA key as a DSA one", KI_DSAPrivateX957BER, f.rsaPkcs8, BE_KEY_INFO},
        {"X9.57 as OIW", KI_DSAPublicBER, f.dsaSpki, BE_KEY_INFO},
        {"OIW as X9.57", KI_DSAPrivateX957BER, f.dsaOiwPkcs8, BE_KEY_INFO},
        {"a byte after the key", KI_RSAPublicBER, f.rsaSpki + '\0', BE_KEY_INFO},
        {"cut short", KI_PKCS_RSAPrivateBER, f.rsaPkcs8.substr(0, f.rsaPkcs8.size() - 1),
         BE_KEY_INFO},
        {"a certificate", KI_RSAPublicBER, f.certDer, BE_KEY_INFO},
        {"nothing", KI_RSAPublicBER, std::string(), BE_KEY_INFO},
    };
    for (const auto &k : cases) {
        // A fresh object for each row, since one that already holds a key refuses another.
        Key key;
        EXPECT_EQ(key.set(k.form, k.der), k.status) << k.what;
    }
}

TEST(CryptoKitKeyForms, AKeyGivesBackTheStandardEncodingsOfItself) {
    const Fixtures &f = fixtures();
    Key rsa;
    ASSERT_EQ(rsa.set(KI_PKCS_RSAPrivateBER, f.rsaPkcs8), 0);
    EXPECT_EQ(hex(rsa.get(KI_PKCS_RSAPrivateBER)), hex(f.rsaPkcs8));
    // Only the private key was set, so the public encoding has to be drawn from it.
    EXPECT_EQ(hex(rsa.get(KI_RSAPublicBER)), hex(f.rsaSpki));
    // The second argument is the error expected: an RSA key has no DSA form.
    rsa.get(KI_DSAPrivateX957BER, BE_WRONG_KEY_INFO);

    // This form gives a structure of separate numbers instead of one ITEM, so Key::get cannot read
    // it.
    void *info = nullptr;
    ASSERT_EQ(B_GetKeyInfo(&info, rsa.obj, KI_PKCS_RSAPrivate), 0);
    const auto *c = static_cast<const A_PKCS_RSA_PRIVATE_KEY *>(info);
    std::string modulus(reinterpret_cast<char *>(c->modulus.data), c->modulus.len);
    std::string upper;
    // The command line prints the modulus in upper case, while hex() gives lower case. The match
    // also shows that the modulus has no leading zero byte, which DER would add before a high
    // first bit.
    for (char ch : hex(modulus)) upper += static_cast<char>(toupper(ch));
    EXPECT_EQ("Modulus=" + upper + "\n", f.rsaModulus);
    EXPECT_EQ(
        hex(std::string(reinterpret_cast<char *>(c->publicExponent.data), c->publicExponent.len)),
        "010001");

    Key pub;
    ASSERT_EQ(pub.set(KI_RSAPublicBER, f.rsaSpki), 0);
    pub.get(KI_PKCS_RSAPrivateBER, BE_WRONG_KEY_INFO);
    pub.get(KI_PKCS_RSAPrivate, BE_WRONG_KEY_INFO);

    Key dsa;
    // Set in one DSA form and read back in the other: the encoding is made from the key, not kept
    // from the input. The public half is obtained from the private key as well.
    ASSERT_EQ(dsa.set(KI_DSAPrivateBER, f.dsaOiwPkcs8), 0);
    EXPECT_EQ(hex(dsa.get(KI_DSAPrivateX957BER)), hex(f.dsaPkcs8));
    EXPECT_EQ(hex(dsa.get(KI_DSAPublicX957BER)), hex(f.dsaSpki));
    // Refused even though it is the same key in the same form.
    EXPECT_EQ(dsa.set(KI_DSAPrivateBER, f.dsaOiwPkcs8), BE_KEY_ALREADY_SET);
}

TEST(CryptoKitSignatures, AKeyObjectSignsWhatOpensslVerifies) {
    const Fixtures &f = fixtures();
    Key key;
    ASSERT_EQ(key.set(KI_PKCS_RSAPrivateBER, f.rsaPkcs8), 0);
    const std::string message = "the handset signs this";
    B_ALGORITHM_OBJ sign = nullptr;
    ASSERT_EQ(B_CreateAlgorithmObject(&sign), 0);
    ASSERT_EQ(B_SetAlgorithmInfo(sign, AI_SHA1WithRSAEncryption, nullptr), 0);
    ASSERT_EQ(B_SignInit(sign, key.obj, FixedChooser, nullptr), 0);
    // The message goes in as 10 bytes and then the rest, while openssl verifies it in one piece,
    // so the updates must add up to the same digest.
    ASSERT_EQ(
        B_SignUpdate(sign, reinterpret_cast<const unsigned char *>(message.data()), 10, nullptr),
        0);
    ASSERT_EQ(B_SignUpdate(sign, reinterpret_cast<const unsigned char *>(message.data()) + 10,
                           static_cast<unsigned>(message.size() - 10), nullptr),
              0);
    unsigned char sig[256];
    unsigned int n = 0;
    // A 1024-bit key signs in 128 bytes, so 127 is one too few. The refusal must not end the
    // operation: the next call, with room enough, still delivers the signature.
    EXPECT_EQ(B_SignFinal(sign, sig, &n, 127, nullptr, nullptr), BE_OUTPUT_LEN);
    ASSERT_EQ(B_SignFinal(sign, sig, &n, sizeof sig, nullptr, nullptr), 0);
    EXPECT_EQ(n, 128u);
    // A successful final call does end it; another signature would need a new init.
    EXPECT_EQ(B_SignFinal(sign, sig, &n, sizeof sig, nullptr, nullptr), BE_NOT_INITIALIZED);
    B_DestroyAlgorithmObject(&sign);

    testbed::write_file(f.dir.file("pub.der"), f.rsaSpki);
    testbed::write_file(f.dir.file("sig.bin"), std::string(reinterpret_cast<char *>(sig), n));
    // The key and the signature go in as files, the message on standard input.
    auto verify = testbed::openssl({"dgst", "-sha1", "-verify", f.dir.file("pub.der"), "-keyform",
                                    "DER", "-signature", f.dir.file("sig.bin")},
                                   message);
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.out, "Verified OK\n");

    Key pub;
    ASSERT_EQ(pub.set(KI_RSAPublicBER, f.rsaSpki), 0);
    ASSERT_EQ(B_CreateAlgorithmObject(&sign), 0);
    ASSERT_EQ(B_SetAlgorithmInfo(sign, AI_SHA1WithRSAEncryption, nullptr), 0);
    // The public key is refused at init, before any data is taken.
    EXPECT_EQ(B_SignInit(sign, pub.obj, FixedChooser, nullptr), BE_WRONG_KEY_FOR_ALGORITHM);
    B_DestroyAlgorithmObject(&sign);
}

TEST(CryptoKitCertificates, ACertificateIsOneDerCertificateAndComesBackAsGiven) {
    const Fixtures &f = fixtures();
    CERTC_CTX ctx = nullptr;
    // A session without any service is enough for certificate objects.
    ASSERT_EQ(C_InitializeCertC(nullptr, nullptr, 0, &ctx), 0);
    const struct {
        const char *what;
        std::string ber;
        int status;
    } cases[] = {
        {"DER", f.certDer, 0},
        {"PEM", f.certPem, E_INVALID_BER},
        {"cut short", f.certDer.substr(0, f.certDer.size() - 10), E_INVALID_BER},
        {"a byte after it", f.certDer + 'x', E_INVALID_BER},
        {"a key", f.rsaSpki, E_INVALID_BER},
        {"empty", std::string(), E_INVALID_BER},
    };
    for (const auto &k : cases) {
        CERT_OBJ cert = nullptr;
        ASSERT_EQ(C_CreateCertObject(&cert, ctx), 0);
        EXPECT_EQ(C_SetCertBER(cert, reinterpret_cast<const unsigned char *>(k.ber.data()),
                               static_cast<unsigned>(k.ber.size())),
                  k.status)
            << k.what;
        unsigned char *der = nullptr;
        unsigned int len = 0;
        if (k.status == 0) {
            ASSERT_EQ(C_GetCertDER(cert, &der, &len), 0);
            // Compared with the fixture's DER, which is the input of the only row that succeeds.
            EXPECT_EQ(std::string(reinterpret_cast<char *>(der), len), f.certDer);
        } else {
            // After a refused input the object holds no certificate, so there is nothing to give
            // back.
            EXPECT_EQ(C_GetCertDER(cert, &der, &len), E_INVALID_PARAMETER) << k.what;
        }
        C_DestroyCertObject(&cert);
        EXPECT_EQ(cert, nullptr);
    }
    CERT_OBJ cert = nullptr;
    // A certificate object cannot be made without a session.
    EXPECT_EQ(C_CreateCertObject(&cert, nullptr), E_INVALID_PARAMETER);
    C_FinalizeCertC(&ctx);
}

TEST(CryptoKitDer, ElementsAndListsHaveTheirTagsAndLengths) {
    // DER writes a length up to 127 in one byte. Above that, a first byte of 0x80 plus the number
    // of length bytes comes before them: 128 is 81 80, and 256 is 82 01 00.
    const struct {
        size_t n;
        std::string head;  // tag and length
    } cases[] = {
        {0, "0200"}, {1, "0201"}, {127, "027f"}, {128, "028180"}, {256, "02820100"},
    };
    for (const auto &k : cases) {
        std::string value(k.n, '\x42');
        // The longest head here has 4 bytes, so 8 spare bytes are enough.
        std::vector<unsigned char> out(k.n + 8, 0xee);
        unsigned int n = 0;
        ASSERT_EQ(C_DEREncodeTagAndValue(nullptr, VT_INTEGER, VTC_UNIVERSAL,
                                         reinterpret_cast<const unsigned char *>(value.data()),
                                         static_cast<unsigned>(k.n), k.n + 8, out.data(), &n),
                  0);
        EXPECT_EQ(hex(std::string(out.begin(), out.begin() + n)), k.head + hex(value));
        // One byte short of room: nothing written.
        std::vector<unsigned char> tight(n - 1, 0xee);
        unsigned int untouched = 99;
        EXPECT_EQ(
            C_DEREncodeTagAndValue(nullptr, VT_INTEGER, VTC_UNIVERSAL,
                                   reinterpret_cast<const unsigned char *>(value.data()),
                                   static_cast<unsigned>(k.n), n - 1, tight.data(), &untouched),
            E_OUTPUT_LEN);
        // The length is left alone as well, so a caller cannot take it from a failed call.
        EXPECT_EQ(untouched, 99u);
        for (unsigned char c : tight) ASSERT_EQ(c, 0xee);
    }

    LIST_OBJ list = nullptr;
    ASSERT_EQ(C_CreateListObject(&list), 0);
    using namespace std::string_literals;
    // The suffix makes strings that keep their zero bytes; a plain literal would end at the first
    // one.
    std::string one = "\x02\x01\x00"s, two = "\x02\x02\x00\x80"s;
    ITEM a = item(one), b = item(two);
    unsigned int index = 9;
    ASSERT_EQ(C_AddItemToList(list, &a, &index), 0);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(C_AddItemToList(list, &b, &index), 0);
    EXPECT_EQ(index, 1u);
    one[2] = '\x7f';  // the list holds copies
    unsigned char *der = nullptr;
    unsigned int len = 0;
    ASSERT_EQ(C_DEREncodeList(nullptr, VT_SEQUENCE, VTC_UNIVERSAL, list, &der, &len), 0);
    // Tag 30, then length 7 for the 3 and 4 bytes of the two items, which follow unchanged and in
    // the order they were added. The third byte of the first item is still 00, not the 7f written
    // later.
    EXPECT_EQ(hex(std::string(reinterpret_cast<char *>(der), len)), "300702010002020080");
    // The encoded list belongs to the caller and is released with plain free.
    free(der);
    C_DestroyListObject(&list);
    EXPECT_EQ(list, nullptr);
}

// A crypto provider that counts what the kit asks of it.
struct Counts {
    // Global because the provider functions are plain function pointers and have no test object to
    // reach. Each session test resets them first.
    int init = 0, finalize = 0, getRandom = 0, update = 0;
    std::vector<std::string> finalized;
} g_counts;

int count_finalize(CERTC_CTX, SERVICE_HANDLE handle) {
    ++g_counts.finalize;
    // The handle is read as text, so every user of this provider must pass a NUL-terminated string
    // as its parameter.
    g_counts.finalized.push_back(static_cast<const char *>(handle));
    return 0;
}
int count_get_random(CERTC_CTX, SERVICE_HANDLE, B_ALGORITHM_OBJ *random) {
    ++g_counts.getRandom;
    // A made-up address that is only handed on and compared. Nothing may follow it, since no
    // object lies there.
    static AlgorithmObject *const kMarker = reinterpret_cast<AlgorithmObject *>(0x1000);
    *random = kMarker;
    return 0;
}
int count_update(CERTC_CTX, SERVICE_HANDLE) {
    ++g_counts.update;
    return 0x123;  // what an update says does not count
}
// Returns its own parameter as the service handle, so the finalize function can record which
// provider was closed.
int counting_provider(CERTC_CTX, POINTER params, SERVICE_FUNCS *funcs, SERVICE_HANDLE *handle) {
    ++g_counts.init;
    *funcs = {count_finalize, nullptr, count_get_random, count_update};
    *handle = params;
    return 0;
}
int failing_service(CERTC_CTX, POINTER, SERVICE_FUNCS *, SERVICE_HANDLE *) {
    // An arbitrary code that must reach the caller of the session's opening unchanged.
    return 0x4242;
}

TEST(CryptoKitSessions, TheRandomObjectIsAskedForOnceAndReseededOnEveryLaterUse) {
    g_counts = {};
    char name[] = "provider";
    SERVICE_HANDLER handlers[] = {{SPT_DATABASE, "db", S_InitializeMemoryDB},
                                  {SPT_CRYPTO, "counting", counting_provider}};
    // Parameters pair with handlers by position: the database gets null and the provider its name.
    POINTER params[] = {nullptr, name};
    CERTC_CTX ctx = nullptr;
    ASSERT_EQ(C_InitializeCertC(handlers, params, 2, &ctx), 0);
    B_ALGORITHM_OBJ r1 = nullptr, r2 = nullptr, r3 = nullptr;
    ASSERT_EQ(C_GetRandomObject(ctx, &r1), 0);
    EXPECT_EQ(g_counts.getRandom, 1);
    // The first use fetches the object and does not re-seed it.
    EXPECT_EQ(g_counts.update, 0);
    ASSERT_EQ(C_GetRandomObject(ctx, &r2), 0);
    ASSERT_EQ(C_GetRandomObject(ctx, &r3), 0);
    EXPECT_EQ(g_counts.getRandom, 1);
    // Three requests make one fetch and two updates. The updates return 0x123, yet the requests
    // still succeed.
    EXPECT_EQ(g_counts.update, 2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(r2, r3);
    ASSERT_EQ(C_FinalizeCertC(&ctx), 0);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(g_counts.finalized, std::vector<std::string>{"provider"});
}

TEST(CryptoKitSessions, AFailingServiceUndoesTheOnesBeforeIt) {
    g_counts = {};
    char first[] = "first";
    SERVICE_HANDLER handlers[] = {{SPT_CRYPTO, "counting", counting_provider},
                                  {SPT_CERT_PATH, "broken", failing_service}};
    POINTER params[] = {first, nullptr};
    // Starts as a non-null value that is never followed, so the null checked below must come from
    // the failed call.
    CERTC_CTX ctx = reinterpret_cast<CERTC_CTX>(0x1);
    EXPECT_EQ(C_InitializeCertC(handlers, params, 2, &ctx), 0x4242);
    EXPECT_EQ(ctx, nullptr);
    // The first service was already open when the second failed, and is closed exactly once.
    EXPECT_EQ(g_counts.finalized, std::vector<std::string>{"first"});

    SERVICE_HANDLER noCrypto[] = {{SPT_DATABASE, "db", S_InitializeMemoryDB}};
    // A session opens without a crypto provider; the lack shows only when a random object is asked
    // for.
    ASSERT_EQ(C_InitializeCertC(noCrypto, nullptr, 1, &ctx), 0);
    B_ALGORITHM_OBJ random = nullptr;
    EXPECT_EQ(C_GetRandomObject(ctx, &random), E_NOT_FOUND);
    C_FinalizeCertC(&ctx);
    // The first call has cleared ctx, so this one gets a null session.
    EXPECT_EQ(C_FinalizeCertC(&ctx), 0) << "a closed session is no error";
}

}  // namespace
