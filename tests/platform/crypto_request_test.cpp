// The kit's request side on its own: a name's values are checked against
// their string types character by character (OpenSSL would take anything),
// extensions are taken only as one DER Extensions SEQUENCE, a request is
// signed only with a private key, and base64 is what the openssl command
// line makes of the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/certc_request.h"
#include "testbed/common/journal_text.h"
#include "testbed/lib/openssl_cli.h"
#include "testbed/lib/testbed.h"

namespace {

using namespace cryptoc;
using testbed::text::hex;

// The pointer borrows the string's storage, so the string has to outlive every ITEM or call that
// uses it.
const unsigned char *bytes(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}
unsigned int size(const std::string &s) {
    return static_cast<unsigned int>(s.size());
}

// A failing command marks the test as failed but does not stop it; the caller goes on with
// whatever output there was.
std::string run_openssl(const std::vector<std::string> &args, const std::string &in = {}) {
    auto r = testbed::openssl(args, in);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

struct Name {
    NAME_OBJ obj = nullptr;
    Name() { EXPECT_EQ(C_CreateNameObject(&obj), 0); }
    ~Name() { C_DestroyNameObject(&obj); }
    // Hands back the kit's status unchecked, so that the same helper serves accepted and refused
    // values. A caller that needs the attribute must check for 0 itself.
    int add(const unsigned char *type, unsigned int typeLen, int tag, const std::string &value) {
        return C_AddNameAVA(obj, type, typeLen, tag, bytes(value), size(value));
    }
    std::string der() {
        unsigned char *d = nullptr;
        unsigned int n = 0;
        EXPECT_EQ(C_GetNameDER(obj, &d, &n), 0);
        return std::string(reinterpret_cast<char *>(d), n);
    }
};

TEST(CryptoKitNames, EachValueIsCheckedAgainstItsStringType) {
    const std::string printable =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 '()+,-./:=?";
    // Every byte value but zero is tried, placed between two letters so that a check of just the
    // first or last character would not pass. For example '@' (0x40) is refused as PrintableString
    // but taken as IA5String.
    for (int c = 1; c < 256; ++c) {
        const std::string value = std::string("a") + static_cast<char>(c) + "b";
        Name name;
        int want = printable.find(static_cast<char>(c)) != std::string::npos ? 0 : E_VALUE_TAG;
        EXPECT_EQ(name.add(AT_COMMON_NAME, 3, VT_PRINTABLE_STRING, value), want)
            << "PrintableString with 0x" << std::hex << c;
        // Goes into the same name object, so a refusal just before must not spoil it for a later
        // value. The boundary lies between 0x7f, taken, and 0x80, refused.
        EXPECT_EQ(name.add(AT_EMAIL_ADDRESS, 9, VT_IA5_STRING, value), c < 0x80 ? 0 : E_VALUE_TAG)
            << "IA5String with 0x" << std::hex << c;
    }

    Name name;
    EXPECT_EQ(name.add(AT_COMMON_NAME, 3, VT_PRINTABLE_STRING, ""), E_INVALID_PARAMETER);
    EXPECT_EQ(name.add(AT_COMMON_NAME, 3, 0x0c, "utf8"), E_VALUE_TAG) << "no other string type";
    // The top bit of 0x84 says that another byte of the same subidentifier follows, and none does.
    const unsigned char notAnOid[] = {0x55, 0x84};  // a subidentifier cut short
    EXPECT_EQ(name.add(notAnOid, 2, VT_PRINTABLE_STRING, "x"), E_INVALID_PARAMETER);
    EXPECT_EQ(name.add(AT_COMMON_NAME, 0, VT_PRINTABLE_STRING, "x"), E_INVALID_PARAMETER);
    // An empty SEQUENCE is the two bytes 30 00. The explicit length of 2 is needed because a
    // string built from the literal alone would end at the zero byte.
    EXPECT_EQ(name.der(), std::string("\x30\x00", 2)) << "nothing refused went in";
}

TEST(CryptoKitNames, EachAttributeIsAnRdnOfItsOwnInTheOrderAdded) {
    Name name;
    ASSERT_EQ(name.add(AT_COUNTRY_NAME, 3, VT_PRINTABLE_STRING, "GB"), 0);
    ASSERT_EQ(name.add(AT_EMAIL_ADDRESS, 9, VT_IA5_STRING, "a@b.example"), 0);
    ASSERT_EQ(name.add(AT_COMMON_NAME, 3, VT_PRINTABLE_STRING, "phone 7"), 0);
    // The lengths add up from the inside: for the country, 5 bytes of OID and 4 of value make a
    // SEQUENCE of 9, a SET of 11 and 13 bytes in all. With 28 for the e-mail address and 18 for
    // the common name, the outer SEQUENCE holds 59.
    std::string parsed = run_openssl({"asn1parse", "-inform", "DER", "-i"}, name.der());
    EXPECT_EQ(parsed,
              "    0:d=0  hl=2 l=  59 cons: SEQUENCE          \n"
              "    2:d=1  hl=2 l=  11 cons:  SET               \n"
              "    4:d=2  hl=2 l=   9 cons:   SEQUENCE          \n"
              "    6:d=3  hl=2 l=   3 prim:    OBJECT            :countryName\n"
              "   11:d=3  hl=2 l=   2 prim:    PRINTABLESTRING   :GB\n"
              "   15:d=1  hl=2 l=  26 cons:  SET               \n"
              "   17:d=2  hl=2 l=  24 cons:   SEQUENCE          \n"
              "   19:d=3  hl=2 l=   9 prim:    OBJECT            :emailAddress\n"
              "   30:d=3  hl=2 l=  11 prim:    IA5STRING         :a@b.example\n"
              "   43:d=1  hl=2 l=  16 cons:  SET               \n"
              "   45:d=2  hl=2 l=  14 cons:   SEQUENCE          \n"
              "   47:d=3  hl=2 l=   3 prim:    OBJECT            :commonName\n"
              "   52:d=3  hl=2 l=   7 prim:    PRINTABLESTRING   :phone 7\n");
}

// A session, an RSA key pair made by the openssl command line, and a DER
// Extensions SEQUENCE.
struct Fixtures {
    testbed::TempDir dir;
    CERTC_CTX ctx = nullptr;
    std::string pkcs8, spki, extensions;
    Fixtures() {
        EXPECT_EQ(C_InitializeCertC(nullptr, nullptr, 0, &ctx), 0);
        std::string pem =
            run_openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"});
        // The public key is derived from this private key, so the pair matches and a request
        // carrying spki can be verified after signing with pkcs8.
        pkcs8 = run_openssl({"pkcs8", "-topk8", "-nocrypt", "-outform", "DER"}, pem);
        spki = run_openssl({"pkey", "-inform", "DER", "-pubout", "-outform", "DER"}, pkcs8);
        // Describes one basicConstraints extension whose OCTET STRING wraps an empty SEQUENCE,
        // since the [ca] section has no entries. The OID takes 5 bytes and the value 4, so the
        // whole encoding is 30 0b 30 09 and those 9 bytes, 13 in total.
        testbed::write_file(dir.file("ext.cnf"),
                            "asn1 = SEQUENCE:exts\n[exts]\nbc = SEQUENCE:bc\n"
                            "[bc]\ntype = OID:basicConstraints\nvalue = OCTWRAP,SEQUENCE:ca\n"
                            "[ca]\n");
        run_openssl(
            {"asn1parse", "-genconf", dir.file("ext.cnf"), "-out", dir.file("ext.der"), "-noout"});
        extensions = testbed::read_file(dir.file("ext.der"));
    }
    ~Fixtures() { C_FinalizeCertC(&ctx); }
};

// Built on first use and shared by the tests after that, so the key is generated once per run.
// Tests take it as const, because a change would reach the others.
Fixtures &fixtures() {
    static Fixtures f;
    return f;
}

TEST(CryptoKitExtensions, OnlyOneWholeDerExtensionsSequenceIsTaken) {
    const Fixtures &f = fixtures();
    // The failing cases separate trailing data, truncation, an empty list and well-formed DER of
    // another shape: the key is also a SEQUENCE, but not one of extensions.
    const struct {
        const char *what;
        std::string ber;
        int status;
    } cases[] = {
        {"the extensions", f.extensions, 0},
        {"a byte after them", f.extensions + '\0', E_INVALID_BER},
        {"cut short", f.extensions.substr(0, f.extensions.size() - 1), E_INVALID_BER},
        {"no extension at all", std::string("\x30\x00", 2), E_INVALID_BER},
        {"a key", f.spki, E_INVALID_BER},
        {"nothing", std::string(), E_INVALID_BER},
    };
    // Each case gets new objects, so no earlier status can leak into it. The second expectation
    // checks what a refusal leaves behind: an extensions object without content, which cannot be
    // added to a request's attributes.
    for (const auto &c : cases) {
        EXTENSIONS_OBJ ext = nullptr;
        ASSERT_EQ(C_CreateExtensionsObject(&ext, CT_CERT_EXTENSIONS, f.ctx), 0);
        EXPECT_EQ(C_SetExtensionsObjectBER(ext, bytes(c.ber), size(c.ber)), c.status) << c.what;
        ATTRIBUTES_OBJ attrs = nullptr;
        ASSERT_EQ(C_CreateAttributesObject(&attrs), 0);
        EXPECT_EQ(C_AddExtensionRequest(attrs, ext), c.status ? E_INVALID_PARAMETER : 0) << c.what;
        C_DestroyAttributesObject(&attrs);
        C_DestroyExtensionsObject(&ext);
    }
    EXTENSIONS_OBJ ext = nullptr;
    EXPECT_EQ(C_CreateExtensionsObject(&ext, 2, f.ctx), E_NOT_SUPPORTED);
    // A refused creation leaves the handle null, so there is nothing to destroy here.
    EXPECT_EQ(ext, nullptr);
}

// A request with a subject, the fixture key and its extensions.
struct Request {
    PKCS10_OBJ obj = nullptr;
    Name name;
    B_KEY_OBJ key = nullptr;
    EXTENSIONS_OBJ ext = nullptr;
    ATTRIBUTES_OBJ attrs = nullptr;
    // Prepares all the parts but does not set the fields on the request object; the tests do that
    // themselves, because the order of setting and signing is part of what they check.
    explicit Request(const Fixtures &f) {
        EXPECT_EQ(C_CreatePKCS10Object(f.ctx, &obj), 0);
        EXPECT_EQ(name.add(AT_COMMON_NAME, 3, VT_PRINTABLE_STRING, "handset"), 0);
        // The ITEM points into the fixture's string without copying it; the const_cast is there
        // because its data pointer is not const.
        ITEM pkcs8{const_cast<unsigned char *>(bytes(f.pkcs8)), size(f.pkcs8)};
        EXPECT_EQ(B_CreateKeyObject(&key), 0);
        EXPECT_EQ(B_SetKeyInfo(key, KI_PKCS_RSAPrivateBER, &pkcs8), 0);
        EXPECT_EQ(C_CreateExtensionsObject(&ext, CT_CERT_EXTENSIONS, f.ctx), 0);
        EXPECT_EQ(C_SetExtensionsObjectBER(ext, bytes(f.extensions), size(f.extensions)), 0);
        EXPECT_EQ(C_CreateAttributesObject(&attrs), 0);
        EXPECT_EQ(C_AddExtensionRequest(attrs, ext), 0);
    }
    // The request object goes before the key, extensions and attributes. The name is a member with
    // its own destructor, so it is destroyed last, after this body has run.
    ~Request() {
        C_DestroyPKCS10Object(&obj);
        B_DestroyKeyObject(&key);
        C_DestroyExtensionsObject(&ext);
        C_DestroyAttributesObject(&attrs);
    }
    // The result only borrows: it holds handles owned by this Request and a pointer into the
    // fixture's public key, so both must outlive it. The leading 0 is the version number, which
    // PKCS #10 uses for its first version.
    PKCS10_FIELDS fields(const Fixtures &f) {
        return {0, name.obj, {const_cast<unsigned char *>(bytes(f.spki)), size(f.spki)}, attrs};
    }
    // When an error is wanted, the output pointer and length are not looked at and an empty string
    // comes back, so a call such as der(E_NOT_SIGNED) is purely a check of the status.
    std::string der(int want = 0) {
        unsigned char *d = nullptr;
        unsigned int n = 0;
        EXPECT_EQ(C_GetPKCS10DER(obj, &d, &n), want);
        return want ? std::string() : std::string(reinterpret_cast<char *>(d), n);
    }
};

TEST(CryptoKitRequests, ASignedRequestVerifiesAndCarriesItsFields) {
    const Fixtures &f = fixtures();
    Request r(f);
    // The calls below walk the request through its states: no fields, fields set, signed. Signing
    // is refused in the first, setting again is refused in the second, and the encoding is
    // available only in the third.
    PKCS10_FIELDS fields = r.fields(f);
    EXPECT_EQ(C_SignCertRequest(r.obj, r.key, AI_SHA1WithRSAEncryption), E_INVALID_PARAMETER)
        << "nothing to sign yet";
    ASSERT_EQ(C_SetPKCS10Fields(r.obj, &fields), 0);
    EXPECT_EQ(C_SetPKCS10Fields(r.obj, &fields), E_INVALID_PARAMETER) << "set once";
    r.der(E_NOT_SIGNED);
    ASSERT_EQ(C_SignCertRequest(r.obj, r.key, AI_SHA1WithRSAEncryption), 0);
    std::string der = r.der();

    // Called directly, not through run_openssl, because the verdict is read from the error stream.
    // The signature is checked with the public key inside the request itself.
    auto verified = testbed::openssl({"req", "-inform", "DER", "-verify", "-noout"}, der);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(verified.err.find("verify OK"), std::string::npos) << verified.err;
    // Both commands print the key as PEM, so equal text means the request carries the fixture's
    // key.
    EXPECT_EQ(run_openssl({"req", "-inform", "DER", "-pubkey", "-noout"}, der),
              run_openssl({"pkey", "-pubin", "-inform", "DER"}, f.spki));
    std::string text = run_openssl({"req", "-inform", "DER", "-text", "-noout"}, der);
    EXPECT_NE(text.find("Subject: CN = handset\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X509v3 Basic Constraints"), std::string::npos) << text;
    EXPECT_NE(hex(der).find(hex(f.extensions)), std::string::npos) << "the extensions as given";
    // sha1WithRSAEncryption with NULL parameters, after the request info.
    EXPECT_NE(hex(der).find("300d06092a864886f70d0101050500"), std::string::npos);

    // Signing again without a key is refused, and changes nothing.
    EXPECT_EQ(C_SignCertRequest(r.obj, nullptr, AI_SHA1WithRSAEncryption), E_NO_PRIVATE_KEY);
    // The bytes must be identical, which shows that the refused call left the earlier signature in
    // place.
    EXPECT_EQ(r.der(), der);
}

TEST(CryptoKitRequests, OnlyAPrivateRsaKeySigns) {
    const Fixtures &f = fixtures();
    Request r(f);
    PKCS10_FIELDS fields = r.fields(f);
    ASSERT_EQ(C_SetPKCS10Fields(r.obj, &fields), 0);
    // One object will hold only a public key and the other nothing at all; the two are refused
    // with different codes. The third attempt uses the good private key, so there the algorithm
    // alone is the cause.
    B_KEY_OBJ pub = nullptr, empty = nullptr;
    ITEM spki{const_cast<unsigned char *>(bytes(f.spki)), size(f.spki)};
    ASSERT_EQ(B_CreateKeyObject(&pub), 0);
    ASSERT_EQ(B_SetKeyInfo(pub, KI_RSAPublicBER, &spki), 0);
    ASSERT_EQ(B_CreateKeyObject(&empty), 0);
    EXPECT_EQ(C_SignCertRequest(r.obj, pub, AI_SHA1WithRSAEncryption), BE_WRONG_KEY_FOR_ALGORITHM);
    EXPECT_EQ(C_SignCertRequest(r.obj, empty, AI_SHA1WithRSAEncryption), BE_KEY_NOT_SET);
    EXPECT_EQ(C_SignCertRequest(r.obj, r.key, AI_AES_CBCPad), E_NOT_SUPPORTED);
    // None of the three refusals may leave the request looking signed.
    r.der(E_NOT_SIGNED);
    B_DestroyKeyObject(&pub);
    B_DestroyKeyObject(&empty);

    // A second request is needed because the fields of the first are already set, and setting them
    // again would fail for that reason alone.
    Request bad(f);
    PKCS10_FIELDS noKey = bad.fields(f);
    // The outer SEQUENCE still announces its full length, so it now claims one byte more than the
    // ITEM holds.
    noKey.publicKey.len -= 1;
    EXPECT_EQ(C_SetPKCS10Fields(bad.obj, &noKey), E_INVALID_BER) << "a public key cut short";
    PKCS10_FIELDS v2 = bad.fields(f);
    v2.version = 1;
    EXPECT_EQ(C_SetPKCS10Fields(bad.obj, &v2), E_INVALID_PARAMETER);
}

TEST(CryptoKitBase64, IsWhatOpensslMakesOfTheSameBytes) {
    std::string data;
    // The factor 37 is odd, so the 100 bytes are all different once cut to eight bits, and many
    // lie above 0x7f. For i = 7 the sum is 270, which is stored as 14.
    for (int i = 0; i < 100; ++i) data += static_cast<char>(i * 37 + 11);
    // Lengths 1, 2 and 3 give two, one and no padding characters. 48 bytes make exactly 64
    // characters, the width at which openssl breaks lines without -A, so 47 to 49 would reveal a
    // stray newline.
    for (unsigned int n : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 100u}) {
        std::string in = data.substr(0, n);
        std::string want = run_openssl({"base64", "-A"}, in);
        // Each group of up to three bytes becomes four characters: 49 bytes are 17 groups and so
        // 68 characters.
        ASSERT_EQ(want.size(), B_Base64Length(n)) << n;
        // Four extra characters stand guard behind the text. The size passed to the encoder leaves
        // them out, so they must come back unchanged.
        std::string out(want.size() + 4, '#');
        unsigned int len = 0;
        ASSERT_EQ(B_EncodeBase64(bytes(in), n, reinterpret_cast<unsigned char *>(out.data()),
                                 size(want), &len),
                  0)
            << n;
        EXPECT_EQ(out.substr(0, len), want) << n;
        EXPECT_EQ(out.substr(len), "####") << "nothing written past the text";
        // Skipped for empty input, where the wanted size is 0 and subtracting 1 from the unsigned
        // value would wrap to a huge limit. For the other lengths, a buffer one character too
        // small must be refused.
        if (n > 0) {
            EXPECT_EQ(B_EncodeBase64(bytes(in), n, reinterpret_cast<unsigned char *>(out.data()),
                                     size(want) - 1, &len),
                      BE_OUTPUT_LEN)
                << n;
        }
    }
}

}  // namespace
