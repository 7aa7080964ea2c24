// Seeding from the handset's sources: what each pass mixes, byte for byte and
// in order, with "/dev/omap_rng" emulated by the device interposer (its
// journal shows every read); a missing device or environment value is
// skipped; a session reads the device twice as it starts and once before
// each later use of its random object; and a stuck device still leaves
// every session an output of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "libcertstore/seed_sources.h"
#include "testbed/lib/devices.h"
#include "tests/libcertstore/kit.h"

namespace {

using namespace certtest;
using testbed::Devices;

constexpr const char kHello[] = "Hello from RSA_InitRandomLinux\n";

// Standard output of a stretch of this process.
class StdoutCapture {
  public:
    StdoutCapture() : file_(dir_.file("stdout")) {
        fflush(stdout);
        saved_ = dup(1);
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutCapture() { restore(); }
    std::string text() {
        restore();
        return testbed::read_file(file_);
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    testbed::TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

struct Pass {
    std::vector<Bytes> pieces;
    int status = -1;
    std::string printed;
};

Pass run_pass(certstore::SeedPass which) {
    Pass p;
    StdoutCapture out;
    p.status = certstore::mix_seed_sources(which, [&](const unsigned char *b, unsigned n) {
        p.pieces.emplace_back(reinterpret_cast<const char *>(b), n);
        return 0;
    });
    p.printed = out.text();
    return p;
}

uint32_t word(const Bytes &b) {
    uint32_t v = 0;
    EXPECT_EQ(b.size(), 4u);
    if (b.size() == 4) memcpy(&v, b.data(), 4);
    return v;
}

Bytes device_bytes(size_t n) {
    Bytes b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i * 37 + 11);
    return b;
}

void give_device(const Bytes &bytes) {
    Devices::Words w;
    for (unsigned char c : bytes) w.push_back(c);
    Devices::set("omap_rng", "bytes", w);
}

class Seeding : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Devices::loaded()) << "the device interposer is not loaded";
        Devices::reset();
        setenv("mymacaddr", "00:1b:2c:3d:4e:5f", 1);
        setenv("serialnum", "12AB34567", 1);
    }
    void TearDown() override {
        unsetenv("mymacaddr");
        unsetenv("serialnum");
    }
};

TEST_F(Seeding, EachPassMixesTheSourcesInTheirOrder) {
    const Bytes device = device_bytes(40);
    give_device(device);
    uint32_t before = static_cast<uint32_t>(time(nullptr));

    Pass first = run_pass(certstore::SeedPass::first);
    EXPECT_EQ(first.status, 0);
    ASSERT_EQ(first.pieces.size(), 11u);
    EXPECT_GE(word(first.pieces[0]), before);
    EXPECT_LE(word(first.pieces[0]), before + 2);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(first.pieces[i].size(), 4u) << "process time " << i;
    EXPECT_EQ(first.pieces[5], "00:1b:2c:3d:4e:5f");
    EXPECT_EQ(first.pieces[6], "12AB34567");
    EXPECT_GE(word(first.pieces[7]), before) << "gettimeofday's seconds";
    EXPECT_LT(word(first.pieces[8]), 1000000u) << "and microseconds";
    EXPECT_EQ(first.pieces[9], device);
    EXPECT_EQ(first.pieces[10].size(), 32u) << "the kernel's pool";
    EXPECT_EQ(first.printed, kHello);

    Pass again = run_pass(certstore::SeedPass::again);
    EXPECT_EQ(again.status, 0);
    ASSERT_EQ(again.pieces.size(), 10u) << "mymacaddr is mixed only once";
    EXPECT_EQ(again.pieces[5], "12AB34567");
    EXPECT_EQ(again.pieces[8], device);
    EXPECT_NE(again.pieces[9], first.pieces[10]);
    EXPECT_EQ(again.printed, "");

    // One open, one read and one close of the device per pass.
    std::vector<std::string> ops;
    for (const auto &call : Devices::calls("omap_rng")) {
        ops.push_back(call.op);
        if (call.op == "read") {
            EXPECT_EQ(call.data, device);
        }
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"open", "read", "close", "open", "read", "close"}));
}

TEST_F(Seeding, WhatIsMissingIsSkipped) {
    const struct {
        const char *what;
        void (*arrange)();
        size_t pieces;  // of the first pass
    } cases[] = {
        {"no mymacaddr", [] { unsetenv("mymacaddr"); }, 10},
        {"neither value", [] { unsetenv("mymacaddr"), unsetenv("serialnum"); }, 9},
        {"no device", [] { Devices::fail("omap_rng", "open", ENOENT); }, 10},
        {"a device that yields nothing", [] { give_device(Bytes()); }, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        Pass p = run_pass(certstore::SeedPass::first);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.pieces.size(), c.pieces);
        EXPECT_EQ(p.pieces.back().size(), 32u) << "the kernel's pool is always there";
        EXPECT_EQ(p.printed, kHello);
    }
}

TEST_F(Seeding, ASessionStartsWithoutTheDevice) {
    Devices::fail("omap_rng", "open", ENOENT);
    Session s;
    EXPECT_EQ(s.status, 0);
    int status = -1;
    Bytes out = take(s.random(), 20, &status);
    EXPECT_EQ(status, 0);
    auto calls = Devices::calls("omap_rng");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "open");
    EXPECT_EQ(calls[0].error, ENOENT);
}

TEST_F(Seeding, ASessionReadsTheDeviceTwiceAtItsStartAndOnceBeforeEachLaterUse) {
    auto reads = [] {
        size_t n = 0;
        for (const auto &call : Devices::calls("omap_rng")) n += call.op == "read";
        return n;
    };
    StdoutCapture out;
    {
        Session s;
        ASSERT_EQ(s.status, 0);
        EXPECT_EQ(reads(), 2u);
        s.random();
        EXPECT_EQ(reads(), 2u) << "the first use takes the object as it was seeded";
        s.random();
        s.random();
        EXPECT_EQ(reads(), 4u);
    }
    Session another;
    EXPECT_EQ(reads(), 6u);
    EXPECT_EQ(out.text(), std::string(kHello) + kHello) << "one line per session started";
}

TEST_F(Seeding, AStuckDeviceStillGivesEachSessionItsOwnOutput) {
    give_device(device_bytes(1000));  // the same 1000 bytes on every read
    Session a, b;
    Bytes fromA = take(a.random(), 32), fromB = take(b.random(), 33);
    EXPECT_NE(fromA, fromB.substr(0, 32));
    for (const auto &call : Devices::calls("omap_rng")) {
        if (call.op == "read") {
            EXPECT_EQ(call.data, device_bytes(1000));
        }
    }
}

}  // namespace
