// Installing the handset's certificate: the one a CA signed for the
// handset's own request goes into the store with its PKCS #12 file, and
// the pending request goes; anything else (another key, another CA, a bad
// signature, a damaged or non-DER file, a key file that does not decrypt)
// is refused with its result and leaves the store exactly as it was. The
// checks behind it, the details for display and the deletion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "libcertstore/cert_store.h"
#include "libcertstore/pkcs12_export.h"
#include "tests/libcertstore/store_fixtures.h"

namespace {

using namespace certtest;

// Runs the install, check and delete calls on the store's real folders and compares files, results
// and log lines. SetUp restores the handset's key files and leaves a request with its marker, the
// state in which an import is expected. An import checks the signature against the CA, then the
// key, then builds the PKCS #12 file and stores the certificates; the tests make each step fail in
// turn. Success uses up the request, so a test that needs one waiting afterwards calls pend()
// again. user_store() takes the snapshots that show a refusal changed nothing.
constexpr const char kPfx[] = "/flash0/sec/usr/keys/phoneKey.pfx";
constexpr const char kPhone[] = "/flash0/sec/usr/certs/phone.cer";
constexpr const char kRoot[] = "/flash0/sec/usr/certs/root.cer";
constexpr const char kRequest[] = "/flash0/sec/usr/misc/phone.csr";
constexpr const char kPending[] = "/flash0/sec/usr/misc/CERT_INSTALL_PENDING";
constexpr const char kImportedRoot[] = "/flash0/sec/usr/misc/root.cer";
constexpr const char kPkcs1[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS1";
constexpr const char kPkcs8[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS8";

// Every file of the user's part of the store, with its bytes.
std::map<std::string, Bytes> user_store() {
    std::map<std::string, Bytes> files;
    for (const char *folder :
         {"/flash0/sec/usr/keys", "/flash0/sec/usr/certs", "/flash0/sec/usr/misc"}) {
        std::string names = listing(folder);
        // Each name ends with a newline: for "a\nb\n" the names start at 0 and 2, and the search
        // from 4 finds nothing and ends the loop. An empty folder gives no round at all.
        for (size_t at = 0, nl; (nl = names.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string path = std::string(folder) + "/" + names.substr(at, nl - at);
            // Keyed by full path, so comparing two maps finds files added, removed or changed.
            files[path] = testbed::read_file(path);
        }
    }
    return files;
}

class Install : public CertStoreTest {
  protected:
    void SetUp() override {
        CertStoreTest::SetUp();
        // Tests here overwrite or delete the key files, so each one starts from restored copies.
        fx().keys.restore();
        pend();
    }

    // What the request job leaves, its request, and the marker the handset
    // sets while it waits.
    static void pend() {
        testbed::write_file(kRequest, fx().keys.request);
        testbed::write_file(kPending, "");
    }
    // Writes the bytes to a file of that name and gives its path, because the calls under test
    // take paths.
    static std::string cert(const char *name, const Bytes &der) { return fx().file(name, der); }
    static std::string ca() { return cert("ca.cer", fx().ca.der()); }
};

TEST_F(Install, TheCertificateTheCaSignedForTheHandsetsRequestIsInstalled) {
    // Put there only so that its removal by a successful import can be seen.
    testbed::write_file(kImportedRoot, fx().ca.der());
    // The strings from cert() and ca() live until the end of the whole expression, so the c_str()
    // pointers stay valid during the call.
    ASSERT_EQ(ImportSignedCertificate(cert("phone.cer", fx().phone).c_str(), ca().c_str()), 0);

    EXPECT_EQ(testbed::read_file(kPhone), fx().phone);
    EXPECT_EQ(testbed::read_file(kRoot), fx().ca.der());
    // An exact listing of the folder, so anything else the import left there would fail too.
    EXPECT_EQ(listing("/flash0/sec/usr/misc"), "") << "request, marker and imported root go";
    EXPECT_EQ(listing("/flash0/sec/usr/keys"),
              "phoneKey.pfx\nphoneKey.pub\nphoneKey.pvtPKCS1\nphoneKey.pvtPKCS8\n");

    // The PKCS #12 file opens with the device's password and holds the
    // certificate, the handset's own key and the CA.
    Pkcs12Read p12 = read_pkcs12(kPfx, cert_password());
    ASSERT_EQ(p12.status, 0) << p12.info;
    EXPECT_EQ(p12.certs, std::vector<Bytes>{fx().phone});
    EXPECT_EQ(p12.cas, std::vector<Bytes>{fx().ca.der()});
    // The expected value is decrypted from the handset's public key file, which ties the key in
    // the PKCS #12 file to the handset's own pair.
    EXPECT_EQ(p12.keys, std::vector<Bytes>{decrypt_with_openssl(HandsetKeys::path("pub"))});
    // Shows that the password matters, and that the read above did not succeed with just any.
    EXPECT_EQ(read_pkcs12(kPfx, "not the password").status, 1);

    // What the handset shows of it.
    CertInfoRecord info;
    // Filled with 0x55 so that the zero checks on the rest of the subject field prove the call
    // cleared it.
    memset(&info, 0x55, sizeof info);
    ASSERT_EQ(getCertData(CERT_TYPE_USER, &info), 0);
    EXPECT_EQ(info.valid, 1);
    EXPECT_STREQ(info.subject, fx().subject.c_str());
    EXPECT_STREQ(info.issuer, "/C=US/O=Velto/CN=Velto Test CA");
    EXPECT_EQ(info.notBefore, k2020);
    EXPECT_EQ(info.notAfter, k2030);
    EXPECT_EQ(info.subject[sizeof info.subject - 1], '\0');
    EXPECT_EQ(
        std::string(info.subject + fx().subject.size(), sizeof info.subject - fx().subject.size()),
        Bytes(sizeof info.subject - fx().subject.size(), '\0'))
        << "the rest of the field is zero";
    EXPECT_EQ(logged("Cert verification success").size(), 1u);
    EXPECT_EQ(logged("Private key and certificate verification success").size(), 1u);
    EXPECT_EQ(
        logged("getCertData cert =/flash0/sec/usr/certs/phone.cer subject= " + fx().subject).size(),
        1u);
}

TEST_F(Install, AnythingElseIsRefusedAndTheStoreStaysAsItWas) {
    // A certificate is installed and a new request waits: a refused import
    // must neither touch the old certificate nor drop the request.
    ASSERT_EQ(ImportSignedCertificate(cert("phone.cer", fx().phone).c_str(), ca().c_str()), 0);
    // The import above used up the request, so a new one is set to have something a refusal could
    // wrongly drop.
    pend();
    // Keeps the first 8 bytes, the two length words, and replaces the ciphertext with as many
    // other bytes. The lengths still fit the file, so the failure comes from decrypting and not
    // from the header.
    const Bytes damagedKey = fx().keys.pkcs1.substr(0, 8) + pattern(fx().keys.pkcs1.size() - 8);
    // A CA file that cannot be loaded gives the loader's own error, the number its log line shows
    // in hex. The same trouble with the handset's certificate gives CERT_IMPORT_NOT_SIGNED,
    // whatever the loader said.
    const struct {
        const char *what;
        std::string certPath, caPath;
        const Bytes *pkcs1, *pkcs8;  // key files put in place, when not null
        int result;
        const char *logLine;
    } cases[] = {
        {"another key's certificate", cert("foreign.cer", fx().foreign), ca(), nullptr, nullptr,
         CERT_IMPORT_NOT_OWN_KEY, "** cert and pkey don't match**"},
        {"signed by another CA", cert("phone.cer", fx().phone),
         cert("other.cer", fx().otherCa.der()), nullptr, nullptr, CERT_IMPORT_NOT_SIGNED,
         "Cert verification failed"},
        {"a bad signature", cert("badsig.cer", fx().badSig), ca(), nullptr, nullptr,
         CERT_IMPORT_NOT_SIGNED, "Cert verification failed"},
        {"signed with MD2", cert("md2.cer", fx().md2), ca(), nullptr, nullptr,
         CERT_IMPORT_NOT_SIGNED, "Cert verification failed"},
        {"a truncated DER file", cert("truncated.cer", fx().truncated), ca(), nullptr, nullptr,
         CERT_IMPORT_NOT_SIGNED,
         "Phone Certificate import failed, Phone certificate is not in DER format\n"},
        {"random bytes", cert("random.cer", fx().random), ca(), nullptr, nullptr,
         CERT_IMPORT_NOT_SIGNED, "Certificate is not in DER format"},
        {"PEM", cert("phone.pem", fx().pem), ca(), nullptr, nullptr, CERT_IMPORT_NOT_SIGNED,
         "Certificate is not in DER format"},
        {"no certificate file", "/tmp/none.cer", ca(), nullptr, nullptr, CERT_IMPORT_NOT_SIGNED,
         "Loading cert: /tmp/none.cer failed(err=746)"},
        {"no CA file", cert("phone.cer", fx().phone), "/tmp/none.cer", nullptr, nullptr, 0x746,
         "Loading cert: /tmp/none.cer failed(err=746)"},
        {"a damaged CA file", cert("phone.cer", fx().phone), cert("truncated.cer", fx().truncated),
         nullptr, nullptr, 0x70b, "failed(err=70b)"},
        {"a PKCS #1 key file that does not decrypt", cert("phone.cer", fx().phone), ca(),
         &damagedKey, nullptr, CERT_IMPORT_NOT_OWN_KEY,
         "Error reading private key file=/flash0/sec/usr/keys/phoneKey.pvtPKCS1"},
        {"a PKCS #8 key file that does not decrypt", cert("phone.cer", fx().phone), ca(), nullptr,
         &damagedKey, 0x746, "PKCS12 ExportKeyAndCertsToPKCS12 st=746"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the key file that the case before may have damaged.
        fx().keys.restore();
        if (c.pkcs1) testbed::write_file(kPkcs1, *c.pkcs1);
        if (c.pkcs8) testbed::write_file(kPkcs8, *c.pkcs8);
        // Taken after the damaged key is in place, so that file counts as part of the state to
        // keep.
        const auto before = user_store();
        restart_log();
        EXPECT_EQ(ImportSignedCertificate(c.certPath.c_str(), c.caPath.c_str()), c.result);
        // Matters most for the damaged PKCS #8 key: signature and key checks have passed by then,
        // and the old certificate and .pfx must still survive.
        EXPECT_EQ(user_store(), before);
        EXPECT_FALSE(logged(c.logLine).empty()) << c.logLine;
    }
}

TEST_F(Install, ACopyThatFailsKeepsTheRequestPending) {
    // The certificate folder is a plain file: nothing can be stored there.
    rmdir("/flash0/sec/usr/certs");
    // A file in the folder's place blocks the copy even for root, whom permission bits would not
    // stop.
    testbed::write_file("/flash0/sec/usr/certs", "");
    // The result is held until the folder is back, so that no failed check can leave a file where
    // later tests need a folder.
    int result = ImportSignedCertificate(cert("phone.cer", fx().phone).c_str(), ca().c_str());
    unlink("/flash0/sec/usr/certs");
    mkdir("/flash0/sec/usr/certs", 0755);
    EXPECT_EQ(result, CERT_IMPORT_NOT_COPIED);
    EXPECT_TRUE(testbed::file_exists(kRequest));
    EXPECT_TRUE(testbed::file_exists(kPending));
    EXPECT_EQ(logged("CopyFile: cannot write /flash0/sec/usr/certs/phone.cer").size(), 1u);

    // Made good by importing again.
    ASSERT_EQ(ImportSignedCertificate(cert("phone.cer", fx().phone).c_str(), ca().c_str()), 0);
    EXPECT_EQ(testbed::read_file(kPhone), fx().phone);
    // The request goes only now, after the copy has worked; dropped earlier, it would have been
    // lost with the failed attempt.
    EXPECT_FALSE(testbed::file_exists(kRequest));
}

TEST_F(Install, AnExpiredCertificateIsCheckedAtItsOwnStartAndShowsItsDates) {
    // The certificate ran out in 2016, so a check against the current time would refuse it.
    ASSERT_EQ(ImportSignedCertificate(cert("expired.cer", fx().expired).c_str(), ca().c_str()), 0);
    CertInfoRecord info{};
    ASSERT_EQ(getCertData(CERT_TYPE_USER, &info), 0);
    EXPECT_EQ(info.notBefore, k2015);
    EXPECT_EQ(info.notAfter, k2016);
    Pkcs12Read p12 = read_pkcs12(kPfx, cert_password());
    EXPECT_EQ(p12.certs, std::vector<Bytes>{fx().expired});
}

TEST_F(Install, DeletingTheUserCertificateKeepsOnlyThePublicKey) {
    ASSERT_EQ(ImportSignedCertificate(cert("phone.cer", fx().phone).c_str(), ca().c_str()), 0);
    // The import removed the request, the marker and any imported root; they are put back to see
    // which of them the deletion takes.
    pend();
    testbed::write_file(kImportedRoot, fx().ca.der());
    EXPECT_EQ(DeleteUserCertificate(), 0);
    // The .pfx and both private key files go. The public key is the one key file kept.
    EXPECT_EQ(listing("/flash0/sec/usr/keys"), "phoneKey.pub\n");
    EXPECT_EQ(listing("/flash0/sec/usr/certs"), "");
    EXPECT_EQ(listing("/flash0/sec/usr/misc"), "root.cer\n")
        << "an imported root is not the user's";
    CertInfoRecord info{};
    EXPECT_EQ(getCertData(CERT_TYPE_USER, &info), CERT_FILE_UNREADABLE);
    EXPECT_EQ(info.valid, 0);
    // A second call finds none of its files and still reports success, so callers need not check
    // first.
    EXPECT_EQ(DeleteUserCertificate(), 0) << "with nothing left to delete";
}

TEST_F(Install, TheKeyCheckTellsWhichPartFails) {
    // Cuts one cipher block off the end, so the length in the header is 16 more than the bytes
    // that follow.
    const Bytes damaged = fx().keys.pkcs1.substr(0, fx().keys.pkcs1.size() - 16);
    testbed::write_file("/flash0/sec/usr/keys/damaged.pvtPKCS1", damaged);
    // CERT_KEY_BAD_KEY stands for a file that could be read and decrypted but holds no PKCS #1
    // private key. A file that does not decrypt gives CERT_KEY_NO_KEY_FILE, just like one that is
    // missing.
    const struct {
        const char *what;
        std::string certPath;
        const char *keyPath;
        int result;
        const char *logLine;
    } cases[] = {
        {"the handset's certificate and key", cert("phone.cer", fx().phone), kPkcs1, 0,
         "Private key and certificate verification success"},
        {"the PKCS #8 key file", cert("phone.cer", fx().phone), kPkcs8, CERT_KEY_BAD_KEY,
         "failed to create  pvt key struct"},
        {"the public key file", cert("phone.cer", fx().phone), "/flash0/sec/usr/keys/phoneKey.pub",
         CERT_KEY_BAD_KEY, "failed to create  pvt key struct"},
        {"another key's certificate", cert("foreign.cer", fx().foreign), kPkcs1, CERT_KEY_MISMATCH,
         "** cert and pkey don't match**"},
        {"no certificate file", "/tmp/none.cer", kPkcs1, CERT_KEY_NO_CERT_FILE,
         "Error reading certificate file=/tmp/none.cer"},
        {"a PEM certificate", cert("phone.pem", fx().pem), kPkcs1, CERT_KEY_BAD_CERT,
         "failed to create  cert struct"},
        {"no key file", cert("phone.cer", fx().phone), "/flash0/sec/usr/keys/none",
         CERT_KEY_NO_KEY_FILE, "Error reading private key file=/flash0/sec/usr/keys/none"},
        {"a key file that does not decrypt", cert("phone.cer", fx().phone),
         "/flash0/sec/usr/keys/damaged.pvtPKCS1", CERT_KEY_NO_KEY_FILE,
         "Error reading private key file=/flash0/sec/usr/keys/damaged.pvtPKCS1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart_log();
        EXPECT_EQ(verifyCertWithPvtKey(c.certPath.c_str(), c.keyPath), c.result);
        // Exactly one line, so a call that carries on after its first failure and logs the same
        // text again is noticed.
        EXPECT_EQ(logged(c.logLine).size(), 1u) << c.logLine;
    }
}

TEST_F(Install, TheSignatureCheckLooksAtTheSignatureAlone) {
    // Dates and the owner of the key play no part: the expired certificate and the one for another
    // key both pass, though an import refuses the latter. The CA passes against itself because it
    // is self-signed.
    const struct {
        const char *what;
        std::string certPath, caPath;
        int result;
    } cases[] = {
        {"signed by the CA", cert("phone.cer", fx().phone), ca(), 0},
        {"expired, signed by the CA", cert("expired.cer", fx().expired), ca(), 0},
        {"another key's, signed by the CA", cert("foreign.cer", fx().foreign), ca(), 0},
        {"the CA itself", ca(), ca(), 0},
        {"another CA", cert("phone.cer", fx().phone), cert("other.cer", fx().otherCa.der()), 1},
        {"a bad signature", cert("badsig.cer", fx().badSig), ca(), 1},
        {"MD2", cert("md2.cer", fx().md2), ca(), 1},
        {"not DER", cert("phone.pem", fx().pem), ca(), 1},
        {"no CA file", cert("phone.cer", fx().phone), "/tmp/none.cer", 0x746},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart_log();
        EXPECT_EQ(VerifySignedCert(c.certPath.c_str(), c.caPath.c_str()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(logged("Cert verification success").size(), 1u);
        }
    }

    // Certificate objects that give no DER.
    Session s;
    cryptoc::CERT_OBJ empty = nullptr, caCert = nullptr;
    // Creates the object but sets no certificate in it, so asking it for its DER fails.
    ASSERT_EQ(cryptoc::C_CreateCertObject(&empty, s.app.context), 0);
    ASSERT_EQ(csr_loadCert(&caCert, ca().c_str(), s.app.context), 0);
    restart_log();
    EXPECT_EQ(verifyCert(empty, caCert), 1);
    EXPECT_EQ(verifyCert(caCert, empty), 1);
    // The CA object works in both places, so the two failures above come from the empty object and
    // not from caCert.
    EXPECT_EQ(verifyCert(caCert, caCert), 0);
    // The log line says which argument gave no DER; once each, as each was empty in one call.
    EXPECT_EQ(logged("verifyCert (SSLCME): C_getCertDER failed for cert").size(), 1u);
    EXPECT_EQ(logged("verifyCert (SSLCME): C_getCertDER failed for caCert").size(), 1u);
    // Both objects were made in the session's context, so they are destroyed before s goes out of
    // scope.
    cryptoc::C_DestroyCertObject(&empty);
    cryptoc::C_DestroyCertObject(&caCert);
}

}  // namespace
