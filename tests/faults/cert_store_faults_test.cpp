// The certificate store on a flash with no room, and with its writes cut
// short: installing the certificate signed for the handset with its PKCS #12
// file, a CA root and an authentication-server CA. Every file the store
// writes replaces the old one whole, so an install that cannot finish
// leaves the store exactly as it was (the installed certificate, its PKCS #12
// file, the pending request, the CA list), with no temporary file beside
// it; with room again the same install succeeds. A writer killed at any
// moment leaves each file whole, its old version or its new one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "libcertstore/cert_store.h"
#include "tests/faults/cut_short.h"
#include "tests/faults/small_fs.h"
#include "tests/libcertstore/store_fixtures.h"

namespace {

using namespace certtest;
using faults::SmallFs;

constexpr char kPfx[] = "/flash0/sec/usr/keys/phoneKey.pfx";
constexpr char kPhone[] = "/flash0/sec/usr/certs/phone.cer";
constexpr char kRoot[] = "/flash0/sec/usr/certs/root.cer";
constexpr char kPending[] = "/flash0/sec/usr/misc/CERT_INSTALL_PENDING";
constexpr char kImportedRoot[] = "/flash0/sec/usr/misc/root.cer";
constexpr char kAuthCa1[] = "/flash0/sec/misc/authsrvroot1.cer";

// Every file under the store's folders, hidden ones too, with its bytes.
std::map<std::string, Bytes> store_files() {
    std::map<std::string, Bytes> files;
    for (const char *folder : {"/flash0/sec/usr/keys", "/flash0/sec/usr/certs",
                               "/flash0/sec/usr/misc", "/flash0/sec/misc"}) {
        std::string names = listing(folder);
        for (size_t at = 0, nl; (nl = names.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string path = std::string(folder) + "/" + names.substr(at, nl - at);
            files[path] = testbed::read_file(path);
        }
    }
    return files;
}

void make_store_folders() {
    for (const char *f : {"/flash0/sec", "/flash0/sec/usr", "/flash0/sec/usr/keys",
                          "/flash0/sec/usr/certs", "/flash0/sec/usr/misc", "/flash0/sec/misc"})
        mkdir(f, 0755);
}

class StoreFaults : public CertStoreTest {
  protected:
    void SetUp() override {
        CertStoreTest::SetUp();
        fx();  // made on the machine's flash, before a small one covers it
    }
    // The handset as the request job leaves it, with a request pending.
    static void pend() {
        testbed::write_file(kHandsetRequest, fx().keys.request);
        testbed::write_file(kPending, "");
    }
    static std::string cert(const char *name, const Bytes &der) { return fx().file(name, der); }
    static std::string ca() { return cert("ca.cer", fx().ca.der()); }
    // The certificate installed, a new one (signed for the same key) waiting
    // for its install, an authentication-server CA kept.
    void installed_and_pending() {
        make_store_folders();
        fx().keys.restore();
        pend();
        ASSERT_EQ(ImportSignedCertificate(cert("phone.cer", fx().phone).c_str(), ca().c_str()), 0);
        pend();
        ASSERT_EQ(ImportAuthSrvRootCertificate(ca().c_str()), 0);
    }
    static std::vector<Bytes> pfx_certs() { return read_pkcs12(kPfx, cert_password()).certs; }
};

TEST_F(StoreFaults, AFullFlashKeepsTheStoreAsItWasAndTheInstallsSucceedWithRoom) {
    SmallFs flash("/flash0", "256k");
    installed_and_pending();
    const auto before = store_files();
    flash.fill();

    const std::string renewed = cert("expired.cer", fx().expired);
    EXPECT_NE(ImportSignedCertificate(renewed.c_str(), ca().c_str()), 0);
    EXPECT_NE(ImportCARootCertificate(ca().c_str()), 0);
    EXPECT_NE(ImportAuthSrvRootCertificate(ca().c_str()), 0);
    EXPECT_TRUE(store_files() == before) << "a file changed, went or was left beside the others";
    EXPECT_EQ(pfx_certs(), std::vector<Bytes>{fx().phone});
    CertInfoRecord list[AUTH_CA_CERT_MAX];
    int count = 0;
    ASSERT_EQ(loadAuthCACertList(list, &count), 0);
    EXPECT_EQ(count, 1);

    flash.free_up();
    ASSERT_EQ(ImportSignedCertificate(renewed.c_str(), ca().c_str()), 0);
    EXPECT_EQ(testbed::read_file(kPhone), fx().expired);
    EXPECT_EQ(pfx_certs(), std::vector<Bytes>{fx().expired});
    EXPECT_FALSE(testbed::file_exists(kHandsetRequest));
    ASSERT_EQ(ImportCARootCertificate(ca().c_str()), 0);
    EXPECT_EQ(testbed::read_file(kImportedRoot), fx().ca.der());
    ASSERT_EQ(ImportAuthSrvRootCertificate(ca().c_str()), 0);
    EXPECT_EQ(testbed::read_file(kAuthCa1), fx().ca.der());
}

TEST_F(StoreFaults, AWriteCutShortKeepsTheStoreAsItWas) {
    installed_and_pending();
    const auto before = store_files();
    const std::string renewed = cert("expired.cer", fx().expired);
    // 1000 bytes end the PKCS #12 file part-way, the first file the install
    // writes; 100 bytes end each certificate copied.
    EXPECT_NE(faults::with_file_size_limit(
                  1000, [&] { return ImportSignedCertificate(renewed.c_str(), ca().c_str()); }),
              0);
    EXPECT_TRUE(store_files() == before);
    EXPECT_NE(
        faults::with_file_size_limit(100, [&] { return ImportCARootCertificate(ca().c_str()); }),
        0);
    EXPECT_NE(faults::with_file_size_limit(
                  100, [&] { return ImportAuthSrvRootCertificate(ca().c_str()); }),
              0);
    EXPECT_TRUE(store_files() == before) << "a file changed, went or was left beside the others";
}

TEST_F(StoreFaults, AnInstallKilledAtAnyMomentLeavesEachFileWhole) {
    installed_and_pending();
    const std::string certs[] = {cert("phone.cer", fx().phone), cert("expired.cer", fx().expired)};
    const Bytes ders[] = {fx().phone, fx().expired};
    // How long one install takes: the kills fall anywhere in it.
    auto start = std::chrono::steady_clock::now();
    pend();
    ASSERT_EQ(ImportSignedCertificate(certs[1].c_str(), ca().c_str()), 0);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    faults::kill_while_rewriting(
        [&](int turn) {
            pend();
            ImportSignedCertificate(certs[turn % 2].c_str(), ca().c_str());
            ImportCARootCertificate(ca().c_str());
        },
        [&] {
            const Bytes phone = testbed::read_file(kPhone);
            EXPECT_TRUE(phone == ders[0] || phone == ders[1]);
            EXPECT_EQ(testbed::read_file(kRoot), fx().ca.der());
            auto in_pfx = pfx_certs();
            ASSERT_EQ(in_pfx.size(), 1u) << "the PKCS #12 file does not open";
            EXPECT_TRUE(in_pfx[0] == ders[0] || in_pfx[0] == ders[1]);
            const Bytes root = testbed::read_file(kImportedRoot);
            EXPECT_TRUE(root.empty() || root == fx().ca.der());
        },
        20, 2 * took);
    // A certificate and its PKCS #12 file are two files: a kill between
    // their renames leaves them disagreeing, with the request still pending,
    // so the next install makes them agree. That one also takes away the
    // temporary files of the writers that were killed.
    pend();
    ASSERT_EQ(ImportSignedCertificate(certs[0].c_str(), ca().c_str()), 0);
    ASSERT_EQ(ImportCARootCertificate(ca().c_str()), 0);
    EXPECT_EQ(testbed::read_file(kPhone), fx().phone);
    EXPECT_EQ(pfx_certs(), std::vector<Bytes>{fx().phone});
    EXPECT_EQ(listing("/flash0/sec/usr/certs"), "phone.cer\nroot.cer\n");
    EXPECT_EQ(listing("/flash0/sec/usr/keys"),
              "phoneKey.pfx\nphoneKey.pub\nphoneKey.pvtPKCS1\nphoneKey.pvtPKCS8\n");
    EXPECT_EQ(listing("/flash0/sec/usr/misc"), "root.cer\n");
    EXPECT_EQ(listing("/flash0/sec/misc"), "authsrvroot.cer\n");
}

}  // namespace
