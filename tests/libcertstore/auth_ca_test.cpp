// The authentication-server CA list: ids one above the highest kept, ten at
// most, names that carry no id left out, the details of each in folder
// order, deletion by id and the re-use of the highest id; and how an id is
// read from a file name.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "libcertstore/auth_ca_id.h"
#include "libcertstore/cert_store.h"
#include "tests/libcertstore/store_fixtures.h"

namespace {

using namespace certtest;

// The folder the import, list and delete calls work in. The tests also read and write it directly,
// so that what the library reports is checked against the files themselves.
constexpr const char kMisc[] = "/flash0/sec/misc";

// Eleven CA certificates, each of its own name ("Auth CA 1" to "Auth CA 11"),
// as DER files in the scratch folder.
struct AuthCas {
    // Zero-based paths: files[0] is "Auth CA 1", so the nth certificate is files[n - 1].
    std::vector<std::string> files;
    AuthCas() {
        const StoreFixtures &f = store_fixtures();
        // All eleven are signed with the one CA key. As "-x509" makes them self-signed, subject
        // and issuer are equal, which the list test relies on.
        for (int i = 1; i <= 11; ++i) {
            auto r = testbed::openssl({"req", "-x509", "-key", f.ca.key(), "-subj",
                                       "/CN=Auth CA " + std::to_string(i), "-days", "30",
                                       "-outform", "DER"});
            // A constructor cannot use ASSERT, so a failed openssl run is recorded in the test
            // that first calls cas(), and the loop goes on, which keeps the indexes in step.
            EXPECT_EQ(r.status, 0) << r.err;
            files.push_back(f.file("auth" + std::to_string(i) + ".cer", r.out));
        }
    }
};

// Built on the first call and kept for the whole process, so the openssl runs happen once and not
// for each test.
const AuthCas &cas() {
    static AuthCas c;
    return c;
}

// The folder's names in the order it gives them.
std::vector<std::string> folder_order() {
    std::vector<std::string> names;
    DIR *d = opendir(kMisc);
    // A folder that cannot be opened gives an empty list, the same as one without names. The list
    // otherwise includes "." and "..".
    if (!d) return names;
    while (const dirent *e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return names;
}

// A set, since readdir promises no order. Comparing it whole also catches stray files that an
// import or a delete might leave.
std::set<std::string> names_in_misc() {
    std::set<std::string> names;
    for (const auto &n : folder_order())
        if (n != "." && n != "..") names.insert(n);
    return names;
}

// Id 0 is the one written without a number: 0 gives "authsrvroot.cer", 3 gives "authsrvroot3.cer".
std::string file_of(long id) {
    return id == 0 ? "authsrvroot.cer" : "authsrvroot" + std::to_string(id) + ".cer";
}

class AuthCaList : public CertStoreTest {
  protected:
    void TearDown() override {
        CertStoreTest::TearDown();
        // One test removes the folder, so it is made again for the next one. Where it still exists
        // mkdir just fails, and the result is ignored.
        mkdir(kMisc, 0755);
    }
    // Imports the nth CA (1-based).
    static int import(int n) { return ImportAuthSrvRootCertificate(cas().files[n - 1].c_str()); }
};

TEST_F(AuthCaList, IdsFollowTheHighestKeptUpToTen) {
    std::set<std::string> expected;
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(import(n), 0);
        // The first import gets id 0, so the nth gets n - 1 and the ten take ids 0 to 9.
        expected.insert(file_of(n - 1));
        EXPECT_EQ(names_in_misc(), expected);
        EXPECT_EQ(testbed::read_file(std::string(kMisc) + "/" + file_of(n - 1)),
                  testbed::read_file(cas().files[n - 1]));
    }
    int count = 0;
    EXPECT_EQ(getMaxAuthCACertId(&count), 9);
    EXPECT_EQ(count, 10);

    // One more is refused, and nothing is copied.
    restart_log();
    // The limit is on the number of files, not on the id: further down ids 10 and 11 are given out
    // while no more than ten files are kept.
    EXPECT_EQ(import(11), AUTH_CA_FULL);
    EXPECT_EQ(names_in_misc(), expected);
    EXPECT_EQ(logged("Error: Importing Authentication Server CA certificate (Maximum limit (10) "
                     "reached")
                  .size(),
              1u);

    // A gap below the highest stays; the highest is taken again once it goes.
    EXPECT_EQ(DeleteAuthCACertById(3), 0);
    // With 3 deleted, nine files remain and 9 is still the highest id, so the import takes 10 and
    // leaves 3 free.
    ASSERT_EQ(import(11), 0);
    EXPECT_TRUE(testbed::file_exists("/flash0/sec/misc/authsrvroot10.cer"));
    EXPECT_FALSE(testbed::file_exists("/flash0/sec/misc/authsrvroot3.cer"));
    EXPECT_EQ(DeleteAuthCACertById(10), 0);
    // Deleting 10 makes 9 the highest again, so 10 is given out a second time.
    ASSERT_EQ(import(11), 0);
    EXPECT_TRUE(testbed::file_exists("/flash0/sec/misc/authsrvroot10.cer"));
    EXPECT_EQ(DeleteAuthSrvRootCertificate(), 0);
    EXPECT_FALSE(testbed::file_exists("/flash0/sec/misc/authsrvroot.cer"));
    // Id 0 is free now, but 10 is the highest, so the new file gets 11.
    ASSERT_EQ(import(1), 0);
    EXPECT_TRUE(testbed::file_exists("/flash0/sec/misc/authsrvroot11.cer"));
    EXPECT_EQ(getMaxAuthCACertId(&count), 11);
    // The ten are 1, 2 and 4 to 11: the highest id and the count are independent once there are
    // gaps.
    EXPECT_EQ(count, 10);
    EXPECT_EQ(logged("ImportAuthSrvRootCertificate next Id to be used =11").size(), 1u);
    EXPECT_EQ(logged("ImportAuthSrvRootCertificate file name used =/flash0/sec/misc/"
                     "authsrvroot11.cer")
                  .size(),
              1u);
    EXPECT_EQ(logged("Deleting certificate file /flash0/sec/misc/authsrvroot10.cer").size(), 1u);
}

TEST_F(AuthCaList, TheListHoldsEachCertificatesDetailsAndIdInFolderOrder) {
    for (int n = 1; n <= 4; ++n) ASSERT_EQ(import(n), 0);
    // Leaves ids 0, 2 and 3, so that a record's id cannot be mistaken for its place in the list.
    ASSERT_EQ(DeleteAuthCACertById(1), 0);
    CertInfoRecord list[AUTH_CA_CERT_MAX];
    // Filled with a non-zero pattern, so a field the loader leaves unwritten does not pass for a
    // zero or an empty string.
    memset(list, 0x55, sizeof list);
    int count = -1;
    ASSERT_EQ(loadAuthCACertList(list, &count), 0);
    ASSERT_EQ(count, 3);

    // The expected order is read from the folder rather than assumed, since it depends on the file
    // system. Nothing changes the folder between the two readings.
    std::vector<int> order;
    for (const auto &name : folder_order()) {
        if (name == "authsrvroot.cer") order.push_back(0);
        if (name == "authsrvroot2.cer") order.push_back(2);
        if (name == "authsrvroot3.cer") order.push_back(3);
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].id, order[i]);
        EXPECT_EQ(list[i].valid, 1);
        // Ids start at 0 and the CA names at 1: id 2 came from the third import, "Auth CA 3".
        EXPECT_EQ(list[i].subject, "/CN=Auth CA " + std::to_string(list[i].id + 1));
        EXPECT_STREQ(list[i].subject, list[i].issuer);
    }
    EXPECT_FALSE(logged("file  =authsrvroot.cer").empty());
    EXPECT_FALSE(logged("getCertDataByFileName '/flash0/sec/misc/authsrvroot2.cer' done").empty());
}

TEST_F(AuthCaList, NamesWithoutAnIdAreNotCountedAndBadFilesNotListed) {
    // The same good certificate goes under every name in the loop, so only the name can decide
    // whether a file counts.
    const Bytes der = testbed::read_file(cas().files[0]);
    for (const char *name :
         {"authsrvroot-2.cer", "authsrvrootX.cer", "authsrvroot5.cer", "authsrvroot7",
          "authsrvroot123456789012.cer", "authsrvroot99999999999.cer", "other.cer"})
        testbed::write_file(std::string(kMisc) + "/" + name, der);
    testbed::write_file("/flash0/sec/misc/authsrvroot6.cer", pattern(300));

    // X is id 0; the damaged 6 has an id all the same.
    int count = 0;
    EXPECT_EQ(getMaxAuthCACertId(&count), 6);
    // The three are X (id 0), 5 and 6. The name "authsrvroot-2.cer" yields a negative id and is
    // left out like those that yield -1.
    EXPECT_EQ(count, 3);

    CertInfoRecord list[AUTH_CA_CERT_MAX];
    restart_log();
    ASSERT_EQ(loadAuthCACertList(list, &count), 0);
    // Listing needs a readable certificate as well as an id, so 6 drops out here although it was
    // counted above.
    ASSERT_EQ(count, 2);
    std::set<int> ids = {list[0].id, list[1].id};
    EXPECT_EQ(ids, (std::set<int>{0, 5}));
    EXPECT_EQ(logged("getCertDataByFileName for /flash0/sec/misc/authsrvroot6.cer failed\n").size(),
              1u);

    // The next import goes above the highest id, damaged or not.
    ASSERT_EQ(import(2), 0);
    // The file "authsrvroot7" written above has no ".cer", so it neither raises the highest id nor
    // clashes with this name.
    EXPECT_TRUE(testbed::file_exists("/flash0/sec/misc/authsrvroot7.cer"));
}

TEST_F(AuthCaList, ElevenFilesGiveTenRecords) {
    // Written directly, because an import would refuse the eleventh.
    for (long id = 0; id <= 10; ++id)
        testbed::write_file(std::string(kMisc) + "/" + file_of(id),
                            testbed::read_file(cas().files[id]));
    CertInfoRecord list[AUTH_CA_CERT_MAX + 1];
    list[AUTH_CA_CERT_MAX].valid = 77;  // a guard the list must not reach
    int count = 0;
    ASSERT_EQ(loadAuthCACertList(list, &count), 0);
    // Which ten are listed depends on the folder order, so only their number is checked.
    EXPECT_EQ(count, AUTH_CA_CERT_MAX);
    EXPECT_EQ(list[AUTH_CA_CERT_MAX].valid, 77);
    EXPECT_EQ(logged("loadCACertList max num of cert loaded").size(), 1u);
}

TEST_F(AuthCaList, WithoutItsFolderNothingIsListedOrStored) {
    ASSERT_EQ(rmdir(kMisc), 0);
    CertInfoRecord list[AUTH_CA_CERT_MAX];
    int count = 5;
    EXPECT_EQ(loadAuthCACertList(list, &count), -1);
    // The two calls differ on failure: the loader sets the count to 0, while getMaxAuthCACertId
    // leaves the caller's value alone.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(logged("Certificate directory /flash0/sec/misc  no exist ").size(), 1u);
    count = 5;
    EXPECT_EQ(getMaxAuthCACertId(&count), -1);
    EXPECT_EQ(count, 5) << "untouched";
    EXPECT_NE(import(1), 0);
}

TEST_F(AuthCaList, OnlyDerCertificatesAreImported) {
    const StoreFixtures &f = store_fixtures();
    // A missing file, a PEM file and a cut-off DER file all give the same result code, and none of
    // them leaves anything in the folder.
    for (const std::string &path : {std::string("/tmp/none.cer"), f.file("phone.pem", f.pem),
                                    f.file("truncated.cer", f.truncated)}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ImportAuthSrvRootCertificate(path.c_str()), AUTH_CA_NOT_DER);
    }
    EXPECT_EQ(names_in_misc(), std::set<std::string>{});
}

TEST(AuthCaId, TheIdIsTheNumberBetweenThePrefixAndCer) {
    // The ".cer" need not end the name ("authsrvroot3.cer.old" is 3), but without it there is no
    // id. Text that is no number reads as 0, and a minus sign is kept, so callers have to treat
    // every negative result as no id, not just -1.
    const struct {
        const char *name;
        long id;
    } cases[] = {
        {"authsrvroot.cer", 0},
        {"authsrvroot1.cer", 1},
        {"authsrvroot10.cer", 10},
        {"authsrvroot007.cer", 7},
        {"authsrvroot-2.cer", -2},
        {"authsrvrootX.cer", 0},
        {"authsrvroot3.cer.old", 3},
        {"authsrvroot4", -1},
        {"authsrvroot5.pem", -1},
        {"authsrvroot12345678901.cer", -1},  // 11 characters, beyond an int
        {"authsrvroot2147483647.cer", INT_MAX},
        {"authsrvroot2147483648.cer", -1},
        {"authsrvroot123456789012.cer", -1},  // 12 characters: not taken at all
        {"authsrvroot1234567890123456789012345678901234567890.cer", -1},
        {"other.cer", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(getIDFromFileName(c.name), c.id) << c.name;
    EXPECT_EQ(getIDFromFileName(nullptr), -1);
}

}  // namespace
