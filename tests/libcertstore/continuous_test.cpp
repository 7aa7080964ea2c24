// The continuous test on the kit's generator: an output that repeats the
// previous one of the same length is appended to "/etc/preserve/rng_errors"
// with a fingerprint (never the bytes), "reboot 0x01234567" runs once, and
// that output and every later one are refused, so that no key comes of
// them. Each case runs in a process of its own: the test's state is the
// process's.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "testbed/lib/placed_program.h"
#include "tests/lib4619/config/standin.h"
#include "tests/libcertstore/kit.h"

namespace {

using namespace certtest;

// Removed before each test, so a file found here afterwards was written during that test.
constexpr const char kLog[] = "/etc/preserve/rng_errors";

// Runs fn in a child process; its expectations count there.
void in_child(const std::function<void()> &fn) {
    auto child = testbed::Child::fork([&] {
        fn();
        // Expectations that fail in the child are recorded only in its own copy of the test state,
        // so the exit status has to carry them back to the parent.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(child.wait(testbed::Duration(60000)), 0)
        << "the child's expectations (see its output)";
}

// Computed with OpenSSL directly, as a check on the fingerprint in the log that does not depend on
// the library.
std::string sha256_hex(const Bytes &b) {
    unsigned char md[32];
    unsigned int n = 0;
    EVP_Digest(b.data(), b.size(), md, &n, EVP_sha256(), nullptr);
    return hex(Bytes(reinterpret_cast<char *>(md), n));
}

// Two providers given this same seed produce the same bytes, which is how the cases below bring
// about a repeat on demand.
const Bytes kSeed = "a generator stuck in one state";

class ContinuousTest : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        cfgtest::StoreTest::SetUp();
        unlink(kLog);
    }
    void TearDown() override { testbed::run_command({"sh", "-c", "rm -f /flash0/sec/usr/keys/*"}); }
    // Takes the place of /sbin/reboot and records its runs, so the tests can count the requests
    // and see their arguments.
    testbed::RecordingProgram reboot_{"/sbin/reboot"};
};

TEST_F(ContinuousTest, ARepeatedOutputIsLoggedRebootsOnceAndIsRefused) {
    // Text already in the file must survive, which shows that the entry is appended and does not
    // replace the log.
    testbed::write_file(kLog, "an earlier failure\n");
    in_child([] {
        Provider a(&kSeed), b(&kSeed);
        int status = -1;
        Bytes first = take(a.random(), 20, &status);
        EXPECT_EQ(status, 0) << "the first output has nothing to repeat";
        // The repeat comes from b, a different generator object from a: the comparison is across
        // the process, not within one generator.
        Bytes second = take(b.random(), 20, &status);
        EXPECT_EQ(status, cryptoc::BE_RANDOM_FAILED);
        EXPECT_EQ(second, Bytes(20, '\0')) << "the repeat is not handed out";

        std::string log = testbed::read_file(kLog);
        std::regex lines(
            "an earlier failure\n"
            "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:0000 HX-46xxW user.err RSA: Continuous RNG "
            "Test Failed\n"
            "Length=20\n"
            "sha256=0x" +
            sha256_hex(first) + "\n");
        // regex_match has to cover the whole file, so this also proves there is exactly one entry
        // after the earlier line. The hash of the first output serves because the repeat had the
        // same bytes.
        EXPECT_TRUE(std::regex_match(log, lines)) << log;
        EXPECT_EQ(log.find(hex(first)), std::string::npos) << "the bytes themselves are not logged";

        // From now on the process's generators give nothing.
        take(a.random(), 20, &status);
        // Generator a did not produce the repeat itself, yet it is refused too.
        EXPECT_EQ(status, cryptoc::BE_RANDOM_FAILED);
        // No 33-byte output came before this one, so it is refused because of the earlier failure
        // and not as a new repeat.
        take(b.random(), 33, &status);
        EXPECT_EQ(status, cryptoc::BE_RANDOM_FAILED);
        take(b.random(), 33, &status);
        EXPECT_EQ(status, cryptoc::BE_RANDOM_FAILED);
    });
    auto runs = reboot_.runs();
    // The refused calls after the repeat must not ask for a reboot again.
    ASSERT_EQ(runs.size(), 1u) << "one reboot request, for the one repeat";
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"0x01234567"});
    EXPECT_EQ(logged("RSA: Continuous RNG Test Failed").size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(kLog, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ContinuousTest, OutputsThatAreNoRepeatNeverFire) {
    const struct {
        const char *what;
        void (*generate)();
    } cases[] = {
        {"two equal outputs of 200 bytes, longer than what is kept",
         [] {
             Provider a(&kSeed), b(&kSeed);
             // The two calls may run in either order, as both generators start from the same
             // state.
             EXPECT_EQ(take(a.random(), 200), take(b.random(), 200));
         }},
        {"a zero-length output between two equal ones",
         [] {
             Provider a(&kSeed), b(&kSeed);
             int status = -1;
             take(a.random(), 20);
             take(a.random(), 0);
             // This output equals the first, but the zero-length one came in between, so the
             // output just before it has another length.
             take(b.random(), 20, &status);
             EXPECT_EQ(status, 0);
         }},
        {"equal bytes in outputs of other lengths",
         [] {
             Provider a(&kSeed), b(&kSeed);
             // The first 20 bytes agree, but 20 and 21 are different lengths, so the two are not
             // compared as a repeat.
             EXPECT_EQ(take(a.random(), 20), take(b.random(), 21).substr(0, 20));
         }},
        {"generations that failed",
         [] {
             using namespace cryptoc;
             // The generator is set up but never seeded, so both calls fail. The status shows that
             // the second was refused for the missing seed and not with BE_RANDOM_FAILED, as a
             // repeat would be.
             B_ALGORITHM_OBJ unseeded = nullptr;
             B_CreateAlgorithmObject(&unseeded);
             B_SetAlgorithmInfo(unseeded, AI_X962Random_V0, nullptr);
             B_RandomInit(unseeded, FixedChooser, nullptr);
             int status = -1;
             take(unseeded, 20, &status);
             take(unseeded, 20, &status);
             EXPECT_EQ(status, BE_RANDOM_NOT_INITIALIZED);
             B_DestroyAlgorithmObject(&unseeded);
         }},
        {"a session's output, 16 bytes at a time",
         [] {
             Session s;
             B_ALGORITHM_OBJ random = s.random();
             for (int i = 0; i < 5000; ++i) {
                 int status = -1;
                 take(random, 16, &status);
                 if (status != 0) {
                     ADD_FAILURE() << "generation " << i << ": " << status;
                     // Once the test has fired, every later output is refused as well, so going on
                     // would only add thousands of equal failures.
                     break;
                 }
             }
         }},
    };
    // Each case has its own child, so what one generates is not the previous output for the next.
    // No case may write the log or ask for a reboot, so nothing needs resetting in between.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        in_child(c.generate);
        EXPECT_FALSE(testbed::file_exists(kLog));
        EXPECT_TRUE(reboot_.runs().empty());
    }
}

TEST_F(ContinuousTest, NoKeyComesOfAFailedGenerator) {
    in_child([] {
        Provider a(&kSeed), b(&kSeed);
        // These two calls make the repeat before the session is opened, so the generator has
        // already failed when the key is asked for.
        take(a.random(), 20);
        take(b.random(), 20);
        Session s;
        ASSERT_EQ(s.status, 0) << "seeding mixes, it generates nothing";
        Keys k;
        EXPECT_EQ(csr_genKey(&s.app, 512, "/flash0/sec/usr/keys/phoneKey", &k.pub, &k.pvt),
                  cryptoc::BE_RANDOM_FAILED);
        EXPECT_EQ(k.pvt, nullptr);
        // Besides the null key object, the folder must be empty: no partly written key file may
        // stay behind.
        EXPECT_EQ(testbed::run_command({"ls", "-A", "/flash0/sec/usr/keys"}).out, "");
    });
    // The one request is for the repeat; the refused key generation adds none.
    EXPECT_EQ(reboot_.runs().size(), 1u);
}

}  // namespace
