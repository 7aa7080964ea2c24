// The PKCS #12 files: what the openssl command line reads from them with
// the password (the certificate, its key, the CA of its path, linked by a
// local key id), how they are protected (3-key triple DES with fresh 8-byte
// salts, an HMAC SHA-1 MAC with a 20-byte salt, 2048 iterations, PFX
// version 3), the MIC and LSC sets, and the exports refused with the old
// file left in place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "libcertstore/cert_store.h"
#include "libcertstore/pkcs12_export.h"
#include "libcertstore/platform_routines.h"
#include "platform/crypto/certc_pkcs12.h"
#include "tests/libcertstore/store_fixtures.h"

namespace {

using namespace certtest;

// Exports a certificate, its private key and its CA into password-protected files and reads these
// back with openssl to compare the contents. Direct exports take the paths, the password and the
// fixture's session; the MIC and LSC conversions take none of these and work on fixed places in
// the flash, so a test has to put the set there first. Certificates and keys come from shared
// fixtures that are made once, while the session and the handset's key files are set up again for
// each test.
constexpr const char kOut[] = "/flash0/sec/usr/keys/test.pfx";
constexpr const char kPkcs8[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS8";
constexpr const char kPassword[] = "k3Y!pa55word~16c";

// The conversions are never given these paths; they are where the tests expect their results.
constexpr const char kMicPfx[] = "/flash0/sec/mic/keys/phoneKey.pfx";
constexpr const char kLscPfx[] = "/flash0/sec/lsc0/keys/phoneKey.pfx";

// The MIC set as manufacturing leaves it: a root, an intermediate CA under
// it, the handset's MIC certificate signed by that CA for a key of its own.
struct MicSet {
    OpensslCa micCa;
    Bytes phone, keyPkcs8, keySpki;
    // Makes one RSA key and keeps it in two forms: the PKCS #8 bytes to install as the handset's
    // private key, and the public key to compare with what is read out of the exported file. The
    // members are built before this body runs, so micCa is ready to sign.
    MicSet()
        : micCa(store_fixtures().dir, "mic", "/C=US/O=Velto/CN=Velto MIC CA",
                &store_fixtures().ca) {
        const StoreFixtures &f = store_fixtures();
        std::string key = f.dir.file("mic.key");
        auto r = testbed::openssl(
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key});
        EXPECT_EQ(r.status, 0) << r.err;
        keyPkcs8 = openssl_on({"pkcs8", "-topk8", "-nocrypt", "-in", key, "-outform", "DER"}, "");
        keySpki = openssl_on({"pkey", "-in", key, "-pubout", "-outform", "DER"}, "");
        phone = micCa.sign(micCa.request(key, "/C=US/O=Velto/CN=MIC handset-0042", ""),
                           "20200101000000Z", "20300101000000Z");
    }
    // The certificates are stored as plain DER, the private key encrypted and on the other flash.
    // The root is installed too, although the export is expected to stop at the intermediate CA.
    void install() const {
        testbed::write_file("/flash0/sec/mic/certs/phone.cer", phone);
        testbed::write_file("/flash0/sec/mic/certs/mic_ca.cer", micCa.der());
        testbed::write_file("/flash0/sec/mic/certs/root.cer", store_fixtures().ca.der());
        write_encrypted("/flash1/zantCert/keys/phoneKey.pvtPKCS8", keyPkcs8);
    }
};

const MicSet &mic() {
    // Built on the first call and kept for the whole run, so the installed files and the values
    // expected of them come from the same key.
    static MicSet m;
    return m;
}

// The bag attribute of each bag as "-info" shows it.
std::vector<std::string> local_key_ids(const std::string &path, const std::string &password) {
    // The password goes in over standard input, where the newline ends it.
    auto r = testbed::openssl({"pkcs12", "-in", path, "-passin", "stdin", "-info", "-nodes"},
                              password + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ids;
    for (size_t at = r.out.find("localKeyID: "); at != std::string::npos;
         at = r.out.find("localKeyID: ", at + 1)) {
        // "localKeyID: " has 12 characters. With a match at 4 and the line's end at 76, the length
        // is 76 - 4 - 12 = 60: twenty hex pairs, each with a blank. The next line cuts the last
        // blank and leaves 59. If there were only blanks, npos + 1 would wrap to 0 and give an
        // empty id.
        std::string id = r.out.substr(at + 12, r.out.find('\n', at) - at - 12);
        ids.push_back(id.substr(0, id.find_last_not_of(' ') + 1));
    }
    return ids;
}

// The SHA-1 of DER bytes as "-info" shows ids: upper-case hex pairs and blanks.
std::string sha1_id(const Bytes &der) {
    Bytes digest = testbed::openssl({"dgst", "-sha1", "-binary"}, der).out;
    std::string id;
    // The bytes must be unsigned: a negative char such as 0x9F would be widened and printed as
    // FFFFFF9F. The buffer has just enough room for two digits, the blank and the final zero.
    for (unsigned char c : digest) {
        char two[4];
        snprintf(two, sizeof two, "%02X ", c);
        id += two;
    }
    return id.substr(0, id.size() - 1);
}

class Pkcs12 : public CertStoreTest {
  protected:
    // The tests name kPkcs8 without writing it themselves, so the handset's keys are put back
    // before each one.
    void SetUp() override {
        CertStoreTest::SetUp();
        fx().keys.restore();
    }
    std::string phone() const { return fx().file("phone.cer", fx().phone); }
    std::string ca() const { return fx().file("ca.cer", fx().ca.der()); }

    // phone() and ca() return temporary strings; they live until the end of the full expression,
    // so the c_str() pointers hold for the whole call but must not be kept beyond it.
    int export_to(const char *pfx, const char *password = kPassword) {
        return ExportKeyAndCertsToPKCS12(session_.app.context, password, phone().c_str(), kPkcs8,
                                         ca().c_str(), pfx);
    }
    // GoogleTest makes a new fixture object for each test, so no test sees what another left in
    // its session.
    Session session_;
};

TEST_F(Pkcs12, TheFileHoldsTheCertificateItsKeyAndTheCaUnderThePassword) {
    ASSERT_EQ(export_to(kOut), 0);
    Pkcs12Read p12 = read_pkcs12(kOut, kPassword);
    ASSERT_EQ(p12.status, 0) << p12.info;
    EXPECT_EQ(p12.certs, std::vector<Bytes>{fx().phone});
    EXPECT_EQ(p12.cas, std::vector<Bytes>{fx().ca.der()});
    // The private key is checked through its public half. Comparing whole vectors also shows that
    // there is one entry of each kind and nothing else.
    EXPECT_EQ(p12.keys, std::vector<Bytes>{decrypt_with_openssl(HandsetKeys::path("pub"))});
    for (const char *line : {"MAC: sha1, Iteration 2048\n", "MAC length: 20, salt length: 20\n",
                             "PKCS7 Encrypted data: pbeWithSHA1And3-KeyTripleDES-CBC, "
                             "Iteration 2048\n",
                             "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048\n"})
        EXPECT_NE(p12.info.find(line), std::string::npos) << line << p12.info;
    EXPECT_EQ(read_pkcs12(kOut, "k3Y!pa55word~16").status, 1) << "another password";

    // The key and its certificate carry the same id, the certificate's SHA-1.
    EXPECT_EQ(local_key_ids(kOut, kPassword),
              (std::vector<std::string>{sha1_id(fx().phone), sha1_id(fx().phone)}));

    const Bytes first = testbed::read_file(kOut);
    auto parsed = testbed::openssl({"asn1parse", "-inform", "DER"}, first);
    EXPECT_NE(parsed.out.find("prim: INTEGER           :03\n"), std::string::npos)
        << "PFX version 3\n"
        << parsed.out;
    // The certificates' safe and the key bag, each with 8 salt bytes of
    // its own, and fresh ones for the same content.
    std::vector<Bytes> salts = pbe_salts(first, PKCS12_ITERATIONS);
    ASSERT_EQ(salts.size(), 2u);
    EXPECT_NE(salts[0], salts[1]);
    // Goes to the same path as before, so this also shows that a successful export replaces an
    // existing file.
    ASSERT_EQ(export_to(kOut), 0);
    std::vector<Bytes> again = pbe_salts(testbed::read_file(kOut), PKCS12_ITERATIONS);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0], salts[0]);
    EXPECT_NE(again[1], salts[1]);
}

TEST_F(Pkcs12, ThePasswordTravelsAsABmpString) {
    // Each character takes two bytes, the high one first, and two zero bytes end the string: "abc"
    // gives 3 * 2 + 2 = 8 bytes, the empty password just the 2. The byte 0xe9 has to become 00 e9,
    // not ff e9 by sign extension. The expected values need explicit lengths because they contain
    // zeros.
    const struct {
        const char *password;
        Bytes bmp;
    } cases[] = {
        {"", Bytes(2, '\0')},
        {"abc", Bytes("\0a\0b\0c\0\0", 8)},
        {"\xe9~", Bytes("\0\xe9\0~\0\0", 6)},
    };
    for (const auto &c : cases) {
        ITEM item{};
        ASSERT_EQ(RSA_FormatPkcs12Password(c.password, &item), 0);
        EXPECT_EQ(Bytes(reinterpret_cast<char *>(item.data), item.len), c.bmp);
        // The formatted password is allocated for the caller, who has to release it.
        T_free(item.data);
    }
    // Starts out with a made-up pointer and length, so that the zero length afterwards shows the
    // failed call cleared it.
    ITEM item{reinterpret_cast<unsigned char *>(1), 7};
    EXPECT_EQ(RSA_FormatPkcs12Password(nullptr, &item), 0x707);
    EXPECT_EQ(item.len, 0u);
    EXPECT_EQ(RSA_FormatPkcs12Password("x", nullptr), 0x707);

    // The longest password there is, and the empty one, as openssl takes them.
    const std::string longest(PKCS12_TEXT_MAX, 'p');
    for (const std::string &password : {longest, std::string()}) {
        ASSERT_EQ(export_to(kOut, password.c_str()), 0);
        EXPECT_EQ(read_pkcs12(kOut, password).status, 0) << password;
    }
}

TEST_F(Pkcs12, TheMicSetCarriesTheCaItWasGivenAndIsMadeOnce) {
    mic().install();
    testing::internal::CaptureStdout();
    ASSERT_EQ(Convert_MIC_To_PKCS12(), 0);
    // The text is dropped, but the call is needed: GoogleTest allows one capture of stdout at a
    // time, and the next one starts below.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(logged("Starting exporting MIC key to PFX formart").size(), 1u);
    EXPECT_EQ(logged("PFX file for MIC created").size(), 1u);
    // The conversion takes no password, so the file is opened with the one cert_password() gives.
    Pkcs12Read p12 = read_pkcs12(kMicPfx, cert_password());
    ASSERT_EQ(p12.status, 0) << p12.info;
    EXPECT_EQ(p12.certs, std::vector<Bytes>{mic().phone});
    EXPECT_EQ(p12.cas, std::vector<Bytes>{mic().micCa.der()}) << "the path ends at the CA given";
    EXPECT_EQ(p12.keys, std::vector<Bytes>{mic().keySpki});

    // Once it exists it stays, and no session is opened for it.
    const Bytes made = testbed::read_file(kMicPfx);
    // Without the private key a new export would fail, so the 0 below can only come from finding
    // the file in place.
    unlink("/flash1/zantCert/keys/phoneKey.pvtPKCS8");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Convert_MIC_To_PKCS12(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a session would say hello";
    EXPECT_EQ(logged("PFX file exist for MIC").size(), 1u);
    EXPECT_EQ(testbed::read_file(kMicPfx), made);

    // Without it, a set that cannot be exported shows as the export's failure.
    unlink(kMicPfx);
    // With the PFX gone the export is tried again and fails on the key removed above.
    EXPECT_EQ(Convert_MIC_To_PKCS12(), 0x746);
    EXPECT_FALSE(testbed::file_exists(kMicPfx));
    unlink("/flash0/sec/mic/certs/phone.cer");
    EXPECT_EQ(Convert_MIC_To_PKCS12(), 0x746) << "its certificate is not looked for first";
}

TEST_F(Pkcs12, TheLscSetIsWrittenAgainOnlyWhenForced) {
    // A missing LSC is no error: even a forced call returns 0, logs the reason and creates
    // nothing.
    EXPECT_EQ(Convert_LSC_To_PKCS12(1), 0);
    EXPECT_EQ(logged("Phone LSC issued by ENRL not exist").size(), 1u);
    EXPECT_EQ(listing("/flash0/sec/lsc0/keys"), "");

    // The set lies directly in lsc0, while the PFX made from it goes into the keys folder below.
    testbed::write_file("/flash0/sec/lsc0/phone.crt", fx().phone);
    testbed::write_file("/flash0/sec/lsc0/root.cer", fx().ca.der());
    write_encrypted("/flash0/sec/lsc0/phoneKey.pvtPKCS8", fx().keys.pkcs8Der);
    ASSERT_EQ(Convert_LSC_To_PKCS12(0), 0);
    EXPECT_EQ(logged("PFX file for  LSC(ENRL Issued) cert is created").size(), 1u);
    Pkcs12Read p12 = read_pkcs12(kLscPfx, cert_password());
    EXPECT_EQ(p12.certs, std::vector<Bytes>{fx().phone});
    EXPECT_EQ(p12.cas, std::vector<Bytes>{fx().ca.der()});

    const Bytes made = testbed::read_file(kLscPfx);
    EXPECT_EQ(Convert_LSC_To_PKCS12(0), 0);
    EXPECT_EQ(logged("PFX file exist for LSC").size(), 1u);
    EXPECT_EQ(testbed::read_file(kLscPfx), made);
    EXPECT_EQ(Convert_LSC_To_PKCS12(1), 0);
    // Equal bytes would mean the old file was kept, since a new export draws new salts even for
    // the same content.
    EXPECT_NE(testbed::read_file(kLscPfx), made) << "written again, with fresh salts";
    EXPECT_EQ(read_pkcs12(kLscPfx, cert_password()).certs, std::vector<Bytes>{fx().phone});
}

TEST_F(Pkcs12, WhatCannotBeExportedIsRefusedAndTheOldFileStays) {
    // A good file has to exist first, so that each refusal can be seen to leave it alone.
    ASSERT_EQ(export_to(kOut), 0);
    const Bytes old = testbed::read_file(kOut);
    // The folder part has 21 characters, so the path comes to 21 + PKCS12_TEXT_MAX - 20, one more
    // than the limit.
    const std::string longPath = "/flash0/sec/usr/keys/" + std::string(PKCS12_TEXT_MAX - 20, 'p');
    ASSERT_EQ(longPath.size(), size_t{PKCS12_TEXT_MAX + 1});
    const std::string longPassword(PKCS12_TEXT_MAX + 1, 'p');
    // The first 100 bytes of a real key, properly encrypted: the file itself can be read and
    // decrypted, and only the key inside is unusable. That is why its status is 0x708 and not the
    // 0x746 of a missing file.
    write_encrypted("/flash0/sec/usr/keys/damaged.pvtPKCS8", fx().keys.pkcs8Der.substr(0, 100));
    // Each row spoils one input and keeps the others good, so the status can be tied to that
    // input. The row for the long password stores a bare pointer, so longPassword must outlive the
    // table.
    const struct {
        const char *what;
        std::string cert, key, caPath, pfx;
        const char *password;
        int status;
    } cases[] = {
        {"another key's certificate", fx().file("foreign.cer", fx().foreign), kPkcs8, ca(), kOut,
         kPassword, cryptoc::E_KEY_MISMATCH},
        {"a CA that did not sign it", phone(), kPkcs8, fx().file("other.cer", fx().otherCa.der()),
         kOut, kPassword, cryptoc::E_NO_PATH},
        {"a bad signature", fx().file("badsig.cer", fx().badSig), kPkcs8, ca(), kOut, kPassword,
         cryptoc::E_NO_PATH},
        {"MD2", fx().file("md2.cer", fx().md2), kPkcs8, ca(), kOut, kPassword, cryptoc::E_NO_PATH},
        {"no CA file", phone(), kPkcs8, "/tmp/none.cer", kOut, kPassword, 0x746},
        {"no certificate file", "/tmp/none.cer", kPkcs8, ca(), kOut, kPassword, 0x746},
        {"no key file", phone(), "/flash0/sec/usr/keys/none", ca(), kOut, kPassword, 0x746},
        {"a key that is no key", phone(), "/flash0/sec/usr/keys/damaged.pvtPKCS8", ca(), kOut,
         kPassword, 0x708},
        {"the PKCS #1 key file", phone(), "/flash0/sec/usr/keys/phoneKey.pvtPKCS1", ca(), kOut,
         kPassword, 0x708},
        {"a password too long", phone(), kPkcs8, ca(), kOut, longPassword.c_str(), 0x700},
        {"no password", phone(), kPkcs8, ca(), kOut, nullptr, 0x707},
        {"a path too long", phone(), kPkcs8, ca(), longPath, kPassword, 0x707},
        {"a folder that does not exist", phone(), kPkcs8, ca(), "/flash0/sec/none/x.pfx", kPassword,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the log afresh, so that the count of one below covers this row alone.
        restart_log();
        EXPECT_EQ(ExportKeyAndCertsToPKCS12(session_.app.context, c.password, c.cert.c_str(),
                                            c.key.c_str(), c.caPath.c_str(), c.pfx.c_str()),
                  c.status);
        char line[64];
        // Written in hex without a prefix: a status of 0x746 appears as "st=746", the missing
        // folder's as "st=1".
        snprintf(line, sizeof line, "PKCS12 ExportKeyAndCertsToPKCS12 st=%x", c.status);
        EXPECT_EQ(logged(line).size(), 1u) << line;
        EXPECT_EQ(testbed::read_file(kOut), old);
        EXPECT_FALSE(testbed::file_exists(longPath));
    }
    restart_log();
    // The result was checked in the table; this call and the next look for the log line of the
    // step that failed inside the export.
    ExportKeyAndCertsToPKCS12(session_.app.context, kPassword, phone().c_str(), kPkcs8,
                              "/tmp/none.cer", kOut);
    EXPECT_EQ(logged("AddCertsToListPrompt st=746").size(), 1u);
    restart_log();
    ExportKeyAndCertsToPKCS12(session_.app.context, std::string(64, 'p').c_str(), phone().c_str(),
                              kPkcs8, ca().c_str(), kOut);
    EXPECT_EQ(logged("RSA_FormatPkcs12Password").size(), 1u);

    // A session without the export database.
    cryptoc::CERTC_CTX bare = nullptr;
    // Registers the crypto provider and nothing else, so the context itself opens without error
    // and the export is what fails, for want of its database.
    const cryptoc::SERVICE_HANDLER only[] = {
        {cryptoc::SPT_CRYPTO, "BSAFE Crypto-C", S_InitializeDefaultCSP}};
    ASSERT_EQ(cryptoc::C_InitializeCertC(only, nullptr, 1, &bare), 0);
    EXPECT_EQ(
        ExportKeyAndCertsToPKCS12(bare, kPassword, phone().c_str(), kPkcs8, ca().c_str(), kOut),
        cryptoc::E_NOT_FOUND);
    // This context is not part of session_, so the test has to close it itself.
    cryptoc::C_FinalizeCertC(&bare);
}

TEST_F(Pkcs12, ExportsInOneSessionDoNotMix) {
    // Two exports of the same subject in one session: the second holds its
    // own certificate alone.
    ASSERT_EQ(export_to(kOut), 0);
    const std::string expired = fx().file("expired.cer", fx().expired);
    // The expired certificate belongs to the same private key, so the key check passes; its being
    // out of date does not stop the export. Certificates left in the session by the first export
    // would show up here as further entries.
    ASSERT_EQ(ExportKeyAndCertsToPKCS12(session_.app.context, kPassword, expired.c_str(), kPkcs8,
                                        ca().c_str(), "/flash0/sec/usr/keys/second.pfx"),
              0);
    Pkcs12Read p12 = read_pkcs12("/flash0/sec/usr/keys/second.pfx", kPassword);
    EXPECT_EQ(p12.certs, std::vector<Bytes>{fx().expired});
    EXPECT_EQ(p12.keys.size(), 1u);
}

}  // namespace
