// The certificate request job against the configuration manager and event
// manager stand-ins, with the openssl command line as the judge of what it
// wrote: the request verifies and says what was asked for, every refusal
// comes before the key files and leaves no request, a job that fails after
// the key pair leaves no request either, an earlier request that cannot go
// keeps the keys it belongs to, and the job's status and the handset's
// certificate-generation mark follow the job (also into a process's exit).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libcertstore/csr.h"
#include "testbed/lib/devices.h"
#include "tests/lib4619/config/announcements.h"
#include "tests/lib4619/config/standin.h"
#include "tests/libcertstore/kit.h"

namespace {

using announcements::config;
using announcements::Event;
using namespace certtest;

constexpr const char kRequest[] = "/flash0/sec/usr/misc/phone.csr";
constexpr const char kMarker[] = "/flash0/sec/usr/misc/CERT_INSTALL_PENDING";
constexpr const char kMisc[] = "/flash0/sec/usr/misc";
constexpr const char kKeys[] = "/flash0/sec/usr/keys";
constexpr const char kPub[] = "/flash0/sec/usr/keys/phoneKey.pub";
constexpr const char kExtensions[] = "/flash1/zantCert/misc/phone_extn.ber";
constexpr int kNoPrivateKey = 0x71e;

testbed::Evmgr &evmgr() {
    static auto e = std::make_unique<testbed::Evmgr>();
    return *e;
}

// The extension request as the build made it (the sandbox copied it to
// /flash1).
Bytes extensions_fixture() {
    const char *build = getenv("TESTBED_BUILD");
    return testbed::read_file(std::string(build ? build : "") +
                              "/testbed/flash1/zantCert/misc/phone_extn.ber");
}

void put(char (&field)[32], const std::string &text) {
    memset(field, 0, sizeof field);
    memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

CsrRequestData sample(int bits) {
    CsrRequestData req{};
    put(req.C, "US");
    put(req.ST, "Texas");
    put(req.L, "Plano");
    put(req.O, "Handset Works");
    put(req.OU, "Voice (R+D)");
    put(req.emailAddress, "phone-0042@example.com");
    put(req.CN, "handset 0042");
    req.keyBits = bits;
    return req;
}

std::string listing(const char *folder) {
    return testbed::run_command({"ls", "-A", folder}).out;
}

// The request file's DER, as openssl reads the PEM.
Bytes request_der() {
    return openssl_on({"req", "-in", kRequest, "-outform", "DER"}, "");
}

// Each attribute of the subject, in order: "type STRINGTYPE value". The
// request's only strings are the subject's.
std::vector<std::string> subject_of(const Bytes &der) {
    std::istringstream lines(openssl_on({"asn1parse", "-inform", "DER"}, der));
    std::vector<std::string> out;
    std::string line, type;
    auto field = [](const std::string &l, std::string &kind, std::string &value) {
        size_t prim = l.find("prim:");
        if (prim == std::string::npos) return false;
        std::istringstream rest(l.substr(prim + 5));
        rest >> kind;
        size_t colon = l.find(':', prim + 5);
        value = colon == std::string::npos ? "" : l.substr(colon + 1);
        return true;
    };
    while (std::getline(lines, line)) {
        std::string kind, value;
        if (!field(line, kind, value)) continue;
        if (kind == "OBJECT") {
            type = value;
        } else if (kind == "PRINTABLESTRING" || kind == "IA5STRING" || kind == "UTF8STRING" ||
                   kind == "T61STRING") {
            out.push_back(type + " " + kind + " " + value);
        }
    }
    return out;
}

class CsrJob : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        evmgr();
        clean();
        testbed::write_file(kExtensions, extensions_fixture());
        testbed::Devices::unset("omap_rng", "hold");
        events_ = testbed::EvmgrJournal::mark();
    }
    void TearDown() override {
        testbed::Devices::unset("omap_rng", "hold");
        testbed::run_command({"umount", kMisc});
        clean();
        testbed::write_file(kExtensions, extensions_fixture());
    }
    static void clean() {
        testbed::run_command({"sh", "-c", "rm -rf /flash0/sec/usr/keys/* /flash0/sec/usr/misc/*"});
    }
    std::vector<Event> announced() { return announcements::until_fence(events_); }
    static int32_t dpm_mask() { return cfgtest::standin().i32("status", 0, 72); }
    // Makes the request's folder read-only, as a flash that went so.
    static void freeze_misc() {
        ASSERT_EQ(testbed::run_command({"mount", "--bind", kMisc, kMisc}).status, 0);
        ASSERT_EQ(testbed::run_command({"mount", "-o", "remount,ro,bind", kMisc}).status, 0);
    }

    size_t events_ = 0;
};

TEST_F(CsrJob, TheRequestVerifiesAndSaysWhatWasAskedFor) {
    ASSERT_EQ(generateCSR(sample(2048)), 0);
    const Bytes pem = testbed::read_file(kRequest);

    // PEM with "\r\n" after every line: 64 base64 characters a line, the
    // last one shorter, and nothing else in the file.
    const std::string begin = "-----BEGIN CERTIFICATE REQUEST-----\r\n";
    const std::string end = "-----END CERTIFICATE REQUEST-----\r\n";
    ASSERT_EQ(pem.compare(0, begin.size(), begin), 0) << pem;
    ASSERT_GE(pem.size(), begin.size() + end.size());
    ASSERT_EQ(pem.substr(pem.size() - end.size()), end) << pem;
    const Bytes body = pem.substr(begin.size(), pem.size() - begin.size() - end.size());
    std::vector<std::string> lines;
    for (size_t at = 0; at < body.size();) {
        size_t eol = body.find("\r\n", at);
        ASSERT_NE(eol, std::string::npos) << "the last line ends with \\r\\n too";
        lines.push_back(body.substr(at, eol - at));
        at = eol + 2;
    }
    ASSERT_GT(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789+/="),
                  std::string::npos)
            << "line " << i;
        if (i + 1 < lines.size())
            EXPECT_EQ(lines[i].size(), 64u) << "line " << i;
        else
            EXPECT_LE(lines[i].size(), 64u);
    }
    const Bytes der = request_der();
    std::string joined;
    for (const auto &l : lines) joined += l;
    EXPECT_EQ(hex(openssl_on({"base64", "-d", "-A"}, joined)), hex(der)) << "the DER, whole";

    auto verified = testbed::openssl({"req", "-verify", "-noout", "-in", kRequest});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(verified.err.find("self-signature verify OK"), std::string::npos) << verified.err;

    EXPECT_EQ(subject_of(der), (std::vector<std::string>{
                                   "countryName PRINTABLESTRING US",
                                   "stateOrProvinceName PRINTABLESTRING Texas",
                                   "localityName PRINTABLESTRING Plano",
                                   "organizationName PRINTABLESTRING Handset Works",
                                   "organizationalUnitName PRINTABLESTRING Voice (R+D)",
                                   "emailAddress IA5STRING phone-0042@example.com",
                                   "commonName PRINTABLESTRING handset 0042",
                               }));
    std::string text = openssl_on({"req", "-in", kRequest, "-noout", "-text"}, "");
    EXPECT_NE(text.find("Version: 1 (0x0)"), std::string::npos) << text;
    EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos) << text;
    EXPECT_NE(text.find("Signature Algorithm: sha1WithRSAEncryption"), std::string::npos) << text;
    EXPECT_NE(text.find("Requested Extensions:"), std::string::npos) << text;

    // The key pair's public key, and sha1WithRSAEncryption with NULL
    // parameters after the request info.
    Bytes pub = openssl_on({"req", "-in", kRequest, "-pubkey", "-noout"}, "");
    EXPECT_EQ(hex(openssl_on({"pkey", "-pubin", "-outform", "DER"}, pub)),
              hex(decrypt_with_openssl(kPub)));
    EXPECT_NE(hex(der).find("300d06092a864886f70d0101050500"), std::string::npos);
    // The extension request's value is the file's Extensions, byte for byte.
    const Bytes ext = extensions_fixture();
    ASSERT_LT(ext.size(), 128u);
    EXPECT_NE(
        hex(der).find("06092a864886f70d01090e31" + hex(Bytes(1, char(ext.size()))) + hex(ext)),
        std::string::npos);

    char *read = nullptr;
    ASSERT_EQ(getUserCSRData(&read), 0);
    EXPECT_EQ(hex(read), hex(pem));
    free(read);
    EXPECT_EQ(IsCertificateInstallationComplete(), 0);
    EXPECT_EQ(logged("User Certificate Installation not complete.").size(), 1u);
    ASSERT_EQ(unlink(kRequest), 0);
    EXPECT_EQ(IsCertificateInstallationComplete(), 1);
    EXPECT_EQ(getUserCSRData(&read), 0x746);
    EXPECT_EQ(getUserCSRData(nullptr), 0x707);

    std::vector<std::string> names;
    for (const auto &e : new_log())
        if (e.text.rfind("name attribute=", 0) == 0 || e.text.rfind("val=", 0) == 0)
            names.push_back(e.text);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "name attribute=1\n", "val=US\n", "name attribute=2\n", "val=Texas\n",
                  "name attribute=3\n", "val=Plano\n", "name attribute=4\n", "val=Handset Works\n",
                  "name attribute=5\n", "val=Voice (R+D)\n", "name attribute=6\n",
                  "val=phone-0042@example.com\n", "name attribute=7\n", "val=handset 0042\n"}));
    EXPECT_EQ(logged("genPKCS10CSR status=" + std::to_string(kNoPrivateKey)).size(), 1u);
    EXPECT_EQ(logged("generateCSR ret=0").size(), 1u);
    EXPECT_EQ(logged("RSA_GetInputToPkcs10Object").size(), 0u);
}

TEST_F(CsrJob, ABlankLeavesItsAttributeOutAndGenPKCS10CSRGivesTheKitsRefusal) {
    CsrRequestData req = sample(512);
    put(req.C, " ");
    put(req.OU, " ");
    put(req.CN, "  two blanks  ");
    const int before = getCSRGenStatus();
    EXPECT_EQ(genPKCS10CSR(req), kNoPrivateKey);
    EXPECT_EQ(getCSRGenStatus(), before) << "the status is generateCSR's";
    auto verified = testbed::openssl({"req", "-verify", "-noout", "-in", kRequest});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(subject_of(request_der()), (std::vector<std::string>{
                                             "stateOrProvinceName PRINTABLESTRING Texas",
                                             "localityName PRINTABLESTRING Plano",
                                             "organizationName PRINTABLESTRING Handset Works",
                                             "emailAddress IA5STRING phone-0042@example.com",
                                             "commonName PRINTABLESTRING   two blanks  ",
                                         }));
    EXPECT_EQ(logged("val=\n").size(), 2u);
}

// Each refusal ends the job before the key pair: the earlier request and
// the marker are gone, no key file is written, the mark is cleared.
TEST_F(CsrJob, RefusalsComeBeforeTheKeysAndLeaveNoRequest) {
    const struct {
        const char *what;
        void (*change)(CsrRequestData &);
        int result;
        const char *logged;
    } cases[] = {
        {"an empty C", [](CsrRequestData &r) { put(r.C, ""); }, 0x707,
         "value tag is incompatible with attr type for <>\n\r"},
        {"an empty CN", [](CsrRequestData &r) { put(r.CN, ""); }, 0x707,
         "value tag is incompatible with attr type for <>\n\r"},
        {"an ampersand in O", [](CsrRequestData &r) { put(r.O, "Smith & Sons"); }, 0x711,
         "value tag is incompatible with attr type for <Smith & Sons>\n\r"},
        {"an underscore in CN", [](CsrRequestData &r) { put(r.CN, "phone_7"); }, 0x711,
         "for <phone_7>"},
        {"an at sign in OU", [](CsrRequestData &r) { put(r.OU, "voice@lab"); }, 0x711,
         "for <voice@lab>"},
        {"a non-ASCII e-mail address",
         [](CsrRequestData &r) { put(r.emailAddress, "j\xc3\xb6rg@example.com"); }, 0x711,
         "createName: C_AddNameAVA failed"},
        {"32 characters and no terminator", [](CsrRequestData &r) { memset(r.L, 'l', sizeof r.L); },
         0x707, "createName: attribute value of 32 bytes without its terminator"},
        {"768 bits", [](CsrRequestData &r) { r.keyBits = 768; }, -1,
         "csr_genkey: unsupported key size <768>, should be 512/1024/2048"},
        {"4096 bits", [](CsrRequestData &r) { r.keyBits = 4096; }, -1,
         "csr_genkey: unsupported key size <4096>"},
        {"0 bits", [](CsrRequestData &r) { r.keyBits = 0; }, -1, "unsupported key size <0>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart_log();
        testbed::write_file(kRequest, "an earlier request\r\n");
        testbed::write_file(kMarker, "");
        CsrRequestData req = sample(512);
        c.change(req);
        EXPECT_EQ(generateCSR(req), c.result);
        EXPECT_EQ(listing(kMisc), "");
        EXPECT_EQ(listing(kKeys), "");
        EXPECT_EQ(IsCertificateInstallationComplete(), 1);
        EXPECT_EQ(getCSRGenStatus(), CSR_GEN_DONE);
        EXPECT_EQ(dpm_mask() & 0x1, 0);
        EXPECT_EQ(logged(c.logged).size(), 1u);
        EXPECT_EQ(logged(c.result == -1 ? "csr_genKey failed" : "createName failed").size(), 1u);
        char ret[32];
        snprintf(ret, sizeof ret, "generateCSR ret=%x", static_cast<unsigned>(c.result));
        EXPECT_EQ(logged(ret).size(), 1u);
    }
}

// A job that fails once the key pair is written: the key files are the new
// ones and no request is left, so none can be sent that does not match them.
TEST_F(CsrJob, AFailureAfterTheKeyPairLeavesItsKeysAndNoRequest) {
    const Bytes good = extensions_fixture();
    const struct {
        const char *what;
        void (*arrange)(const Bytes &good);
        int result;
        const char *logged;
    } cases[] = {
        {"no extension file", [](const Bytes &) { ASSERT_EQ(unlink(kExtensions), 0); }, 0x746,
         "getBERdataFromFile: fopen failed </flash1/zantCert/misc/phone_extn.ber>"},
        {"no extension in the file",
         [](const Bytes &) { testbed::write_file(kExtensions, std::string("\x30\x00", 2)); }, 0x70b,
         "GetAttributesObject: </flash1/zantCert/misc/phone_extn.ber> holds no DER certificate "
         "extensions"},
        {"a byte after the extensions",
         [](const Bytes &g) { testbed::write_file(kExtensions, g + '\0'); }, 0x70b,
         "holds no DER certificate extensions"},
        {"a request that cannot be written", [](const Bytes &) { freeze_misc(); }, 1,
         "saveToFile: fopen failed, /flash0/sec/usr/misc/phone.csr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart_log();
        c.arrange(good);
        EXPECT_EQ(generateCSR(sample(512)), c.result);
        EXPECT_EQ(listing(kMisc), "");
        EXPECT_EQ(listing(kKeys), "phoneKey.pub\nphoneKey.pvtPKCS1\nphoneKey.pvtPKCS8\n");
        EXPECT_EQ(logged(c.logged).size(), 1u);
        EXPECT_EQ(logged("RSA_GetInputToPkcs10Object(status = " + std::to_string(c.result)).size(),
                  1u);
        EXPECT_EQ(logged("genPKCS10CSR status=" + std::to_string(c.result)).size(), 1u);
        EXPECT_EQ(getCSRGenStatus(), CSR_GEN_DONE);
        testbed::run_command({"umount", kMisc});
        clean();
        testbed::write_file(kExtensions, good);
    }
}

// An earlier request that cannot be removed (a read-only flash) ends the job
// before it touches the key files: the request on the flash still matches
// them.
TEST_F(CsrJob, AnEarlierRequestThatCannotGoKeepsItsKeys) {
    ASSERT_EQ(generateCSR(sample(512)), 0);
    const Bytes request = testbed::read_file(kRequest);
    const Bytes pub = testbed::read_file(kPub);
    freeze_misc();
    restart_log();
    EXPECT_EQ(generateCSR(sample(512)), 1);
    EXPECT_EQ(
        logged("genPKCS10CSR: cannot remove /flash0/sec/usr/misc/phone.csr: Read-only file system")
            .size(),
        1u);
    EXPECT_EQ(logged("csr_genKey").size(), 0u);
    EXPECT_EQ(testbed::read_file(kRequest), request);
    EXPECT_EQ(hex(testbed::read_file(kPub)), hex(pub));
    Bytes requested = openssl_on({"req", "-in", kRequest, "-pubkey", "-noout"}, "");
    EXPECT_EQ(hex(openssl_on({"pkey", "-pubin", "-outform", "DER"}, requested)),
              hex(decrypt_with_openssl(kPub)));
}

TEST_F(CsrJob, TheStatusAndTheGenerationMarkFollowTheJob) {
    // In a new process: none before its first job, done after it, whether
    // the job failed or not.
    const std::string tool = testbed::program("csr-job");
    for (const char *bits : {"768", "512"}) {
        auto r = testbed::run_command({tool, "request", bits, "C=US", "CN=handset"});
        EXPECT_NE(r.out.find("getCSRGenStatus 0 before, 2 after"), std::string::npos) << r.out;
    }
    EXPECT_EQ(announced(), (std::vector<Event>{config({26, 1}), config({26, 0}), config({26, 1}),
                                               config({26, 0})}));

    // During a job, held inside its session's read of /dev/omap_rng: the job
    // says it runs, and every process sees the mark in the status record.
    testbed::Devices::set("omap_rng", "hold", {1});
    std::atomic<bool> done{false};
    int result = -2;
    std::thread job([&] {
        result = generateCSR(sample(512));
        done = true;
    });
    EXPECT_TRUE(testbed::wait_until([] { return getCSRGenStatus() == CSR_GEN_RUNNING; }));
    EXPECT_EQ(dpm_mask() & 0x1, 0x1);
    EXPECT_EQ(announced(), std::vector<Event>{config({26, 1})});
    EXPECT_FALSE(done);
    testbed::Devices::unset("omap_rng", "hold");
    job.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(getCSRGenStatus(), CSR_GEN_DONE);
    EXPECT_EQ(dpm_mask() & 0x1, 0);
    EXPECT_EQ(announced(), std::vector<Event>{config({26, 0})});
}

// A process that ends while its first job is still opening its session
// clears the mark on its way out.
TEST_F(CsrJob, AProcessThatEndsDuringItsJobClearsTheMark) {
    testbed::Devices::set("omap_rng", "hold", {1});
    auto r = testbed::run_command({"env", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                                   testbed::program("csr-job"), "exit-during", "512", "CN=x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("exit while the job runs\n"), std::string::npos) << r.out;
    EXPECT_EQ(dpm_mask() & 0x1, 0);
    EXPECT_EQ(announced(), (std::vector<Event>{config({26, 1}), config({26, 0})}));
}

}  // namespace
