// The store's certificate files: what counts as a DER certificate, the
// details of each of the handset's certificates (long names cut, late
// dates kept in 32 bits), the CA root import, CopyFile with any path, and
// the manufacturing certificates offered for export.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "libcertstore/cert_store.h"
#include "tests/libcertstore/store_fixtures.h"

namespace {

using namespace certtest;

// Gives certificate files, good and bad, to the store's checkers, importer, copier and export
// calls, and compares results, record fields and log lines with what openssl or the fixtures say.
// Shared certificates come from fx(); extra() adds ones with long names and a late end date,
// signed by the same test CA. The tests use the store's real paths under /flash0, plus /htdocs,
// and expect to start without leftovers: a certificate type must be unreadable before its file is
// written, and a folder listing is compared whole.
constexpr const char kImportedRoot[] = "/flash0/sec/usr/misc/root.cer";

// Certificates this file needs besides the shared ones.
struct Extra {
    Bytes longNames, late;
    std::string longSubject;
    // Names of 253 and 254 characters: the first is the most the field
    // shows whole, the second loses its last attribute.
    std::string edgeSubject[2];
    Bytes edgeNames[2];
    Extra() {
        // Called first because the requests below are made with handset.key from the fixtures'
        // folder.
        const StoreFixtures &f = store_fixtures();
        const std::string o(60, 'o'), u(60, 'u');
        // Comes to 327 characters: 5 for C, 63 for O, three times 65 for OU and 64 for CN. The
        // digits tell the three OU values apart, and each value stays within the 64 characters
        // X.509 allows.
        longSubject = "/C=US/O=" + o + "/OU=" + u + "1/OU=" + u + "2/OU=" + u + "3/CN=" + o;
        for (int i = 0; i < 2; ++i) {
            // The fixed parts take 63 + 64 + 64 characters and "/CN=" 4 more, so 58 letters make
            // 253 and 59 make 254.
            edgeSubject[i] =
                "/O=" + o + "/OU=" + u + "/OU=" + u + "/CN=" + std::string(58 + i, 'c');
            edgeNames[i] = f.ca.sign(f.ca.request(f.dir.file("handset.key"), edgeSubject[i], "DER"),
                                     "20200101000000Z", "20300101000000Z");
        }
        longNames = f.ca.sign(f.ca.request(f.dir.file("handset.key"), longSubject, "DER"),
                              "20200101000000Z", "20300101000000Z");
        // Ends in 2110, while an unsigned 32-bit count of seconds runs out in 2106.
        late = f.ca.sign(f.ca.request(f.dir.file("handset.key"), "/CN=late", "DER"),
                         "20200101000000Z", "21100101000000Z");
    }
};

// The static local is built at the first call, from inside a test, and then shared, so the signing
// is done once and not before main runs.
const Extra &extra() {
    static Extra e;
    return e;
}

class StoreFiles : public CertStoreTest {
  protected:
    void TearDown() override {
        CertStoreTest::TearDown();
        // rmdir removes only an empty folder, so a test that fills /htdocs must unlink its files
        // itself. When the folder was never made, the call fails and that is ignored.
        rmdir("/htdocs");
    }
};

TEST_F(StoreFiles, TheCheckersAgreeOnWhatIsADerCertificate) {
    // A folder exists but has no bytes to read, which separates "unreadable" from "missing".
    mkdir("/flash0/sec/usr/misc/folder.cer", 0755);
    const struct {
        const char *what;
        std::string path;
        int format;   // CheckForCertFileFormat
        // The two columns differ only for a missing file: the format check reports
        // CERT_FILE_MISSING, the details call CERT_FILE_UNREADABLE.
        int details;  // getCertDataByFileName
    } cases[] = {
        {"a certificate", fx().file("phone.cer", fx().phone), 0, 0},
        {"an expired one", fx().file("expired.cer", fx().expired), 0, 0},
        {"one with a bad signature", fx().file("badsig.cer", fx().badSig), 0, 0},
        {"one signed with MD2", fx().file("md2.cer", fx().md2), 0, 0},
        {"a CA", fx().file("ca.cer", fx().ca.der()), 0, 0},
        {"truncated", fx().file("truncated.cer", fx().truncated), CERT_FILE_NOT_DER,
         CERT_FILE_NOT_DER},
        {"random bytes", fx().file("random.cer", fx().random), CERT_FILE_NOT_DER,
         CERT_FILE_NOT_DER},
        {"PEM", fx().file("phone.pem", fx().pem), CERT_FILE_NOT_DER, CERT_FILE_NOT_DER},
        {"a certificate with more after it", fx().file("trailing.cer", fx().phone + "\n"),
         CERT_FILE_NOT_DER, CERT_FILE_NOT_DER},
        {"empty", fx().file("empty.cer", ""), CERT_FILE_NOT_DER, CERT_FILE_NOT_DER},
        {"a folder", "/flash0/sec/usr/misc/folder.cer", CERT_FILE_UNREADABLE, CERT_FILE_UNREADABLE},
        {"no file", "/tmp/none.cer", CERT_FILE_MISSING, CERT_FILE_UNREADABLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart_log();
        EXPECT_EQ(CheckForCertFileFormat(c.path.c_str()), c.format);
        EXPECT_EQ(IsBERCert(c.path.c_str()), c.format == 0 ? 1 : 0);
        CertInfoRecord info;
        // Filled with 0x55 so that a field the call leaves alone can be told from one it sets:
        // valid must be written even on failure, id must not be touched.
        memset(&info, 0x55, sizeof info);
        EXPECT_EQ(getCertDataByFileName(c.path.c_str(), &info), c.details);
        EXPECT_EQ(info.valid, c.details == 0 ? 1 : 0);
        EXPECT_EQ(info.id, 0x55555555) << "the id is the list's to set";
        const char *line = c.format == CERT_FILE_MISSING      ? "does not exists"
                           : c.format == CERT_FILE_NOT_DER    ? "failed to create  cert struct"
                           : c.format == CERT_FILE_UNREADABLE ? "Error reading certificate file"
                                                              : nullptr;
        if (line) {
            // The three calls above together log this text exactly twice, so a change to what any
            // of them logs shows up here.
            EXPECT_EQ(logged(line).size(), 2u) << line;
        }
    }
    rmdir("/flash0/sec/usr/misc/folder.cer");
    // A good file with no record to fill is an argument error, with a result of its own.
    EXPECT_EQ(getCertDataByFileName(fx().file("phone.cer", fx().phone).c_str(), nullptr), -1);
}

TEST_F(StoreFiles, EachCertificateTypeShowsItsOwnFile) {
    const struct {
        int type;
        const char *path;
        Bytes der;
    } types[] = {
        {CERT_TYPE_MIC, "/flash0/sec/mic/certs/phone.cer", fx().foreign},
        {CERT_TYPE_LSC, "/flash0/sec/lsc0/phone.crt", fx().expired},
        {CERT_TYPE_USER, "/flash0/sec/usr/certs/phone.cer", fx().phone},
        {CERT_TYPE_AUTH_CA, "/flash0/sec/misc/authsrvroot.cer", fx().otherCa.der()},
        {CERT_TYPE_MIC_ROOT, "/flash0/sec/mic/certs/root.cer", fx().ca.der()},
        {CERT_TYPE_MIC_CA, "/flash0/sec/mic/certs/mic_ca.cer", extra().late},
    };
    for (const auto &t : types) {
        SCOPED_TRACE(t.path);
        CertInfoRecord info{};
        // Files appear one by one during this loop, so a type that opened the path of an earlier
        // type would find a certificate here and fail the check.
        EXPECT_EQ(getCertData(t.type, &info), CERT_FILE_UNREADABLE) << "not there yet";
        testbed::write_file(t.path, t.der);
    }
    // A second pass, made when all files exist, so a type that opens a later type's path can show
    // the wrong names.
    for (const auto &t : types) {
        SCOPED_TRACE(t.path);
        CertInfoRecord info{};
        ASSERT_EQ(getCertData(t.type, &info), 0);
        EXPECT_EQ(info.valid, 1);
        EXPECT_EQ(info.subject, openssl_name(t.der, "-subject"));
        EXPECT_EQ(info.issuer, openssl_name(t.der, "-issuer"));
    }
    CertInfoRecord info{};
    for (int type : {6, -1}) {
        // Set to 1 before each call, so the 0 afterwards proves that a refused type clears the
        // flag.
        info.valid = 1;
        EXPECT_EQ(getCertData(type, &info), -1);
        EXPECT_EQ(info.valid, 0);
    }
    EXPECT_EQ(logged("Invalid cert Type=6").size(), 1u);
    EXPECT_EQ(getCertData(CERT_TYPE_USER, nullptr), -1);
}

TEST_F(StoreFiles, LongNamesAreCutWholeAndLateDatesKeepTo32Bits) {
    const std::string path = fx().file("long.cer", extra().longNames);
    CertInfoRecord info;
    memset(&info, 0x55, sizeof info);
    ASSERT_EQ(getCertDataByFileName(path.c_str(), &info), 0);
    // Every attribute that fits, and nothing of the next one.
    std::string full = openssl_name(extra().longNames, "-subject");
    // Makes sure openssl prints the name in the form it was requested in; the expected cut below
    // is computed on that text.
    ASSERT_EQ(full, extra().longSubject);
    std::string shown = info.subject;
    EXPECT_LE(shown.size(), size_t{CERT_INFO_NAME_LIMIT - 1});
    // C, O and two OU values make 198 characters. The third OU would bring it to 263, so it is
    // dropped whole, along with the CN after it.
    EXPECT_EQ(shown, full.substr(0, full.rfind("/OU=")));
    // The record held 0x55 before, so zeros up to the end of the field mean the call cleared what
    // the name did not use.
    EXPECT_EQ(Bytes(info.subject + shown.size(), sizeof info.subject - shown.size()),
              Bytes(sizeof info.subject - shown.size(), '\0'));
    EXPECT_STREQ(info.issuer, "/C=US/O=Velto/CN=Velto Test CA");

    // 2110 is past what 32 bits count: the end shows as the latest time there is.
    ASSERT_EQ(getCertDataByFileName(fx().file("late.cer", extra().late).c_str(), &info), 0);
    EXPECT_EQ(info.notBefore, k2020);
    // The end date is held at the largest value and not wrapped, which would show a date long
    // past.
    EXPECT_EQ(info.notAfter, 0xFFFFFFFFu);
    ASSERT_EQ(getCertDataByFileName(fx().file("ca.cer", fx().ca.der()).c_str(), &info), 0);
    EXPECT_EQ(info.notBefore, k2010);
    EXPECT_EQ(info.notAfter, k2040) << "past 2038, where a 32-bit time_t would have wrapped";
}

// The field's last byte is always its terminator's: 253 characters are the
// most a name shows whole.
TEST_F(StoreFiles, ANameIsShownWholeUpTo253Characters) {
    const struct {
        int edge;
        size_t length;
        bool whole;
    } cases[] = {{0, 253, true}, {1, 254, false}};
    for (const auto &c : cases) {
        const std::string &subject = extra().edgeSubject[c.edge];
        SCOPED_TRACE(subject.size());
        // Guards the arithmetic in Extra: with lengths other than 253 and 254 the test would no
        // longer sit on the limit.
        ASSERT_EQ(subject.size(), c.length);
        ASSERT_EQ(openssl_name(extra().edgeNames[c.edge], "-subject"), subject);
        CertInfoRecord info;
        memset(&info, 0x55, sizeof info);
        const std::string path =
            fx().file("edge" + std::to_string(c.length) + ".cer", extra().edgeNames[c.edge]);
        ASSERT_EQ(getCertDataByFileName(path.c_str(), &info), 0);
        // At 254 characters the whole CN goes and 191 characters are left; the name is not cut
        // inside a value.
        EXPECT_EQ(std::string(info.subject),
                  c.whole ? subject : subject.substr(0, subject.rfind("/CN=")));
        // Both bytes were 0x55 before the call, so it wrote these zeros even with the longest name
        // that fits.
        EXPECT_EQ(info.subject[sizeof info.subject - 2], '\0');
        EXPECT_EQ(info.subject[sizeof info.subject - 1], '\0');
    }
}

TEST_F(StoreFiles, ACaRootIsImportedOnlyWhenItIsDer) {
    const std::string ca = fx().file("ca.cer", fx().ca.der());
    // A good import comes first, so that the refusals below have an old root to leave untouched.
    ASSERT_EQ(ImportCARootCertificate(ca.c_str()), 0);
    EXPECT_EQ(testbed::read_file(kImportedRoot), fx().ca.der());
    EXPECT_EQ(logged("ImportCARootCertificate<------" + ca).size(), 1u);
    EXPECT_EQ(logged("ImportCARootCertificat------>").size(), 1u);

    // PEM, truncated and missing files all give -1 and the same log line here, unlike the separate
    // codes of the format check.
    for (const std::string &path :
         {fx().file("phone.pem", fx().pem), fx().file("truncated.cer", fx().truncated),
          std::string("/tmp/none.cer")}) {
        SCOPED_TRACE(path);
        restart_log();
        EXPECT_EQ(ImportCARootCertificate(path.c_str()), -1);
        EXPECT_EQ(logged("Certificate " + path +
                         " is not in DER format. CA Certificate import "
                         "failed")
                      .size(),
                  1u);
        EXPECT_EQ(testbed::read_file(kImportedRoot), fx().ca.der()) << "the old root stays";
    }
}

TEST_F(StoreFiles, CopyFileCopiesAnyPathByteForByte) {
    // In pattern neighbouring runs of 256 bytes differ, so a run that is shifted or repeated in
    // the copy shows.
    const Bytes content = pattern(200000, 3);
    // A shell would expand or split these names; the copy has to take them as plain file names.
    const std::string src = "/flash0/sec/usr/misc/a \"quoted\" $(reboot) 'name';.bin";
    const std::string dst = "/flash0/sec/usr/misc/copy of `it` & more";
    testbed::write_file(src, content);
    // CopyFile prints its result to stdout. Each capture must be ended with GetCapturedStdout
    // before the next one starts, as gtest allows only one at a time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(CopyFile(src.c_str(), dst.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ret=0\n");
    EXPECT_EQ(testbed::read_file(dst), content);

    // A write-protected copy is replaced; a shorter source leaves nothing behind.
    chmod(dst.c_str(), 0444);
    testbed::write_file(src, "short");
    EXPECT_EQ(CopyFile(src.c_str(), dst.c_str()), 0);
    EXPECT_EQ(testbed::read_file(dst), "short");

    const struct {
        const char *what;
        std::string from, to;
    } failures[] = {
        {"no source", "/tmp/none", dst},
        {"a folder as source", "/flash0/sec/usr", dst},
        {"no folder for the copy", src, "/flash0/sec/none/copy"},
        {"a folder as the copy", src, "/flash0/sec/usr/misc"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        testing::internal::CaptureStdout();
        EXPECT_EQ(CopyFile(f.from.c_str(), f.to.c_str()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ret=1\n");
        // Checked after every failure: a copy whose source cannot be read must not have emptied
        // the existing destination first.
        EXPECT_EQ(testbed::read_file(dst), "short");
    }
    // Compares the whole folder, so a temporary file from any copy above, failed or not, would
    // appear as an extra name.
    EXPECT_EQ(listing("/flash0/sec/usr/misc"),
              "a \"quoted\" $(reboot) 'name';.bin\ncopy of `it` & more\n")
        << "no temporary file is left";
}

TEST_F(StoreFiles, TheManufacturingCertificatesAreOfferedWhenTheyExist) {
    // One byte more than each path with its terminator needs, 16 and 18, so a write past the end
    // changes the last 'x'.
    char ca[17], root[19];
    memset(ca, 'x', sizeof ca);
    memset(root, 'x', sizeof root);
    EXPECT_EQ(ExportManufacturingCACert(ca), -1);
    // The buffer was full of 'x', so an empty string means the call wrote a terminator even though
    // it failed.
    EXPECT_STREQ(ca, "");
    EXPECT_EQ(ExportManufacturingRootCert(root), -1);
    EXPECT_STREQ(root, "");
    EXPECT_EQ(logged("MIC CA does not exist").size(), 1u);
    EXPECT_EQ(logged("MIC Root does not exist").size(), 1u);

    mkdir("/htdocs", 0755);
    // The files lie in /htdocs, but the calls hand out the path under /FS, so the two must be kept
    // in step.
    testbed::write_file("/htdocs/veltoCA.cer", fx().ca.der());
    testbed::write_file("/htdocs/veltoRoot.cer", fx().ca.der());
    memset(ca, 'x', sizeof ca);
    memset(root, 'x', sizeof root);
    EXPECT_EQ(ExportManufacturingCACert(ca), 0);
    // In the literal, \0 ends at the 'x', giving 15 characters, the terminator and the untouched
    // 'x'. The explicit length keeps the comparison from stopping at the zero.
    EXPECT_EQ(Bytes(ca, 17), Bytes("/FS/veltoCA.cer\0x", 17)) << "16 bytes, nothing after";
    EXPECT_EQ(ExportManufacturingRootCert(root), 0);
    EXPECT_EQ(Bytes(root, 19), Bytes("/FS/veltoRoot.cer\0x", 19));
    EXPECT_EQ(logged("MIC CA path for export /FS/veltoCA.cer").size(), 1u);
    EXPECT_EQ(logged("MIC Root  path for export /FS/veltoRoot.cer").size(), 1u);
    // The folder must be empty for the rmdir in TearDown to work.
    unlink("/htdocs/veltoCA.cer");
    unlink("/htdocs/veltoRoot.cer");
}

}  // namespace
