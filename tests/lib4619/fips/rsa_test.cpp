// The RSA helpers against keys, certificates and signatures the openssl
// command line made: signature blocks recovered with each kind of key, and
// certificate signatures checked with each kind of issuer key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib4619/fips/rsa_public.h"
#include "testbed/common/journal_text.h"
#include "testbed/lib/openssl_cli.h"
#include "testbed/lib/testbed.h"

namespace {

using Bytes = std::string;

// A CA, a handset certificate it signed, a foreign EC key, and a signature
// block by the handset's key, all made once for the whole binary.
struct Pki {
    testbed::TempDir dir;
    Bytes caCert, caSpki;
    // The leaf's one public key in four wrappings: certificate, SubjectPublicKeyInfo, PKCS #1
    // RSAPublicKey and bare modulus. The tests can thus pass the right key in the wrong form and
    // know that the form alone made the call fail.
    Bytes leafCert, leafSpki, leafRsaPublicKey, leafModulus;
    Bytes ecSpki;
    Bytes digest, signature;

    // ASSERT_EQ returns from run() only, so make() goes on with the next command after a failure.
    // When several commands fail, the first one reported is the one to look at.
    void run(const std::vector<std::string> &args) {
        auto r = testbed::openssl(args);
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    Bytes file(const char *name) { return testbed::read_file(dir.file(name)); }

    // The order matters: both keys come first, then the CA certificate, then the request, and last
    // the leaf certificate, which needs all of them. The strings are filled at the end from the
    // files written on the way.
    void make() {
        auto f = [&](const char *name) { return dir.file(name); };
        for (const char *key : {"ca.key", "leaf.key"})
            run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                 f(key)});
        run({"req", "-x509", "-new", "-key", f("ca.key"), "-subj", "/CN=Test CA", "-days", "30",
             "-outform", "DER", "-out", f("ca.der")});
        run({"req", "-new", "-key", f("leaf.key"), "-subj", "/CN=handset", "-out", f("leaf.csr")});
        run({"x509", "-req", "-in", f("leaf.csr"), "-CA", f("ca.der"), "-CAform", "DER", "-CAkey",
             f("ca.key"), "-set_serial", "2", "-days", "30", "-outform", "DER", "-out",
             f("leaf.der")});
        run({"pkey", "-in", f("ca.key"), "-pubout", "-outform", "DER", "-out", f("ca.spki")});
        run({"pkey", "-in", f("leaf.key"), "-pubout", "-outform", "DER", "-out", f("leaf.spki")});
        // Writes the bare PKCS #1 structure, where -pubout above writes a SubjectPublicKeyInfo
        // around the same key.
        run({"rsa", "-in", f("leaf.key"), "-RSAPublicKey_out", "-outform", "DER", "-out",
             f("leaf.rsapub")});
        // A well-formed public key of the wrong algorithm, for the cases where parsing succeeds
        // and the key still cannot be used.
        run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
             f("ec.key")});
        run({"pkey", "-in", f("ec.key"), "-pubout", "-outform", "DER", "-out", f("ec.spki")});

        auto modulus = testbed::openssl({"rsa", "-in", f("leaf.key"), "-noout", "-modulus"});
        ASSERT_EQ(modulus.status, 0);
        // rfind with position 0 tests whether the output starts with the prefix, which the fixed
        // offset below depends on.
        ASSERT_EQ(modulus.out.rfind("Modulus=", 0), 0u) << modulus.out;
        // The output is "Modulus=" (8 characters), the hex digits and a newline. For 2048 bits
        // that is 8 + 512 + 1 = 521 characters, so 521 - 9 = 512 digits are taken, which give 256
        // bytes.
        leafModulus = testbed::text::unhex(modulus.out.substr(8, modulus.out.size() - 9));
        ASSERT_EQ(leafModulus.size(), 256u);

        // A 20-byte digest signed with PKCS #1 v1.5 padding, as a signed
        // file's signature carries it.
        digest = "0123456789abcdefghij";
        testbed::write_file(f("digest"), digest);
        // No digest type is named, so openssl pads the 20 bytes as they are, without a DigestInfo
        // around them. That is why a recovered block ends in the digest alone.
        run({"pkeyutl", "-sign", "-inkey", f("leaf.key"), "-in", f("digest"), "-out", f("sig")});

        caCert = file("ca.der");
        caSpki = file("ca.spki");
        leafCert = file("leaf.der");
        leafSpki = file("leaf.spki");
        leafRsaPublicKey = file("leaf.rsapub");
        ecSpki = file("ec.spki");
        signature = file("sig");
        ASSERT_EQ(signature.size(), 256u);
    }
};

// The pointer is set before make() runs, so a failed make() is not repeated: later tests get the
// same, partly filled object. The key references built from it point into its strings, which stay
// in place until the process ends.
Pki &pki() {
    static std::unique_ptr<Pki> p;
    if (!p) {
        p = std::make_unique<Pki>();
        p->make();
    }
    return *p;
}

const unsigned char *u(const Bytes &b) {
    return reinterpret_cast<const unsigned char *>(b.data());
}

// Must match the exponent openssl picks by default, since make() asks for none. It is static
// because raw() stores its address.
const unsigned char kExponent[] = {0x01, 0x00, 0x01};

// The result only points at the modulus and copies nothing, so the string has to outlive the
// reference.
RsaPublicKeyRef raw(const Bytes &modulus) {
    RsaPublicKeyRef r{};
    r.kind = RSA_KEY_RAW;
    r.u.raw.exponent = kExponent;
    r.u.raw.exponentLength = sizeof kExponent;
    r.u.raw.modulus = u(modulus);
    r.u.raw.modulusLength = static_cast<int32_t>(modulus.size());
    return r;
}

// The kind is a parameter of its own, so a test can label bytes as something they are not. Here
// too the reference only borrows the bytes.
RsaPublicKeyRef der(int32_t kind, const Bytes &bytes) {
    RsaPublicKeyRef r{};
    r.kind = kind;
    r.u.der.bytes = u(bytes);
    r.u.der.length = static_cast<int32_t>(bytes.size());
    return r;
}

// rsa() on a copy of the signature block.
int recover(const RsaPublicKeyRef &key, Bytes &block) {
    // rsa() writes its result into the block it is given, so each call gets a fresh copy and the
    // shared signature stays intact for the next one.
    block = pki().signature;
    return rsa(reinterpret_cast<unsigned char *>(block.data()),
               static_cast<unsigned int>(block.size()), &key);
}

TEST(RsaSignatureBlock, EachKindOfKeyRecoversTheDigestAtTheBlocksEnd) {
    const struct {
        const char *kind;
        RsaPublicKeyRef key;
    } cases[] = {
        {"raw", raw(pki().leafModulus)},
        {"PKCS #1 RSAPublicKey", der(RSA_KEY_DER, pki().leafRsaPublicKey)},
        {"certificate", der(RSA_KEY_CERT, pki().leafCert)},
    };
    for (const auto &c : cases) {
        Bytes block;
        ASSERT_EQ(recover(c.key, block), 1) << c.kind;
        const Bytes &sig = pki().signature;
        // The block is 256 bytes and the digest 20, so the recovered data is expected from offset
        // 236 on. The next check covers the 236 bytes before it, which must still be those of the
        // signature.
        EXPECT_EQ(block.substr(block.size() - 20), pki().digest) << c.kind;
        EXPECT_EQ(block.substr(0, block.size() - 20), sig.substr(0, sig.size() - 20))
            << c.kind << ": the bytes before the recovered data stay as they were";
    }
}

TEST(RsaSignatureBlock, FailuresLeaveTheBlockUntouched) {
    Bytes garbage = "\x30\x03\x02\x01";
    // The bytes are a valid PKCS #1 key that would work as RSA_KEY_DER, so only the kind can be
    // the reason for the failure.
    RsaPublicKeyRef otherKind = der(4, pki().leafRsaPublicKey);
    const struct {
        const char *what;
        RsaPublicKeyRef key;
    } cases[] = {
        {"another key's modulus: the padding does not check",
         raw(pki().leafModulus.substr(0, 255) + "\x01")},
        {"the CA's certificate", der(RSA_KEY_CERT, pki().caCert)},
        {"kind 4", otherKind},
        {"truncated RSAPublicKey", der(RSA_KEY_DER, garbage)},
        {"a SubjectPublicKeyInfo where a PKCS #1 key belongs", der(RSA_KEY_DER, pki().leafSpki)},
        {"a certificate that is not DER", der(RSA_KEY_CERT, garbage)},
        {"an EC key where a certificate belongs", der(RSA_KEY_CERT, pki().ecSpki)},
        {"an empty modulus", raw("")},
    };
    for (const auto &c : cases) {
        Bytes block;
        EXPECT_EQ(recover(c.key, block), 0) << c.what;
        // Compares the whole block, so a failure that left part of a result behind would show up.
        EXPECT_EQ(block, pki().signature) << c.what;
    }
    Bytes block = pki().signature;
    RsaPublicKeyRef key = raw(pki().leafModulus);
    // This call and the two after it each spoil one argument and keep the others usable: length
    // zero, null block, null key. All give 0, the same value as a signature that does not check.
    EXPECT_EQ(rsa(reinterpret_cast<unsigned char *>(block.data()), 0, &key), 0);
    EXPECT_EQ(rsa(nullptr, 256, &key), 0);
    EXPECT_EQ(rsa(reinterpret_cast<unsigned char *>(block.data()), 256, nullptr), 0);
}

int validate(const Bytes &cert, const RsaPublicKeyRef &issuer) {
    return rsa_validate_cert(u(cert), static_cast<int>(cert.size()), &issuer);
}

// RSA_KEY_DER means something different here than in rsa(): rsa_validate_cert() wants a
// SubjectPublicKeyInfo under that kind, while rsa() wants a PKCS #1 key. Each function's tests
// pass the other's form and expect 0.
TEST(RsaValidateCert, TheIssuersKeyInEachFormVerifiesAndNoOtherDoes) {
    auto r = testbed::openssl({"x509", "-inform", "DER", "-noout", "-modulus"}, pki().caCert);
    ASSERT_EQ(r.status, 0) << r.err;
    // Cuts off the 8-character prefix and the newline, as make() does for the leaf's modulus.
    Bytes caModulus = testbed::text::unhex(r.out.substr(8, r.out.size() - 9));
    ASSERT_EQ(caModulus.size(), 256u);
    Bytes badSignature = pki().leafCert;
    // An X.509 certificate ends with its signature, 256 bytes here, so the tenth byte from the end
    // lies inside it. The signed part and the DER structure stay whole, and only the verification
    // can fail.
    badSignature[badSignature.size() - 10] ^= 0x01;
    const struct {
        const char *what;
        // A reference, so the certificate is not copied into the table. The strings bound to it
        // live longer than the loop.
        const Bytes &cert;
        RsaPublicKeyRef issuer;
        int expected;
    } cases[] = {
        {"issuer certificate", pki().leafCert, der(RSA_KEY_CERT, pki().caCert), 1},
        {"issuer SubjectPublicKeyInfo", pki().leafCert, der(RSA_KEY_DER, pki().caSpki), 1},
        {"issuer raw key", pki().leafCert, raw(caModulus), 1},
        {"self-signed with its own key", pki().caCert, der(RSA_KEY_DER, pki().caSpki), 1},
        {"the certificate's own key", pki().leafCert, der(RSA_KEY_DER, pki().leafSpki), 0},
        {"its own certificate as issuer", pki().leafCert, der(RSA_KEY_CERT, pki().leafCert), 0},
        {"an EC key", pki().leafCert, der(RSA_KEY_DER, pki().ecSpki), 0},
        {"a PKCS #1 key where a SubjectPublicKeyInfo belongs", pki().leafCert,
         der(RSA_KEY_DER, pki().leafRsaPublicKey), 0},
        {"a flipped signature bit", badSignature, der(RSA_KEY_CERT, pki().caCert), 0},
        {"kind 4", pki().leafCert, der(4, pki().caSpki), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(validate(c.cert, c.issuer), c.expected) << c.what;
}

TEST(RsaValidateCert, BadCertificatesAndArgumentsGiveZero) {
    RsaPublicKeyRef ca = der(RSA_KEY_CERT, pki().caCert);
    const Bytes &leaf = pki().leafCert;
    // The pointer is good and only the length is halved, so the DER announces more bytes than the
    // call was given.
    EXPECT_EQ(rsa_validate_cert(u(leaf), static_cast<int>(leaf.size()) / 2, &ca), 0) << "truncated";
    EXPECT_EQ(rsa_validate_cert(u(leaf), 0, &ca), 0);
    EXPECT_EQ(rsa_validate_cert(u(leaf), -1, &ca), 0);
    EXPECT_EQ(rsa_validate_cert(nullptr, 100, &ca), 0);
    EXPECT_EQ(rsa_validate_cert(u(leaf), static_cast<int>(leaf.size()), nullptr), 0);
    // Without -outform openssl writes PEM, so this is the same certificate as leaf in another
    // encoding.
    Bytes pem = testbed::openssl({"x509", "-inform", "DER"}, leaf).out;
    EXPECT_EQ(validate(pem, ca), 0) << "PEM is not DER";
}

}  // namespace
