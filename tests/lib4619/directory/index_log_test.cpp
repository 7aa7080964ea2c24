// What the hash index logs: its chain statistics, and the error that ends a
// walk over a chain that loops (a zeroed or corrupted block).
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdint>
#include <vector>

#include "lib4619/directory/indexes.h"
#include "testbed/lib/testbed.h"

using testbed::Syslog;

namespace {

constexpr uint16_t kNone = 0xFFFF;

int never_matches(const void *, uint16_t, int, void *context) {
    ++*static_cast<long *>(context);
    return 1;
}

TEST(HashIndexLog, AnalyzeCountsChainLengths) {
    std::vector<uint16_t> buckets(16), chains(64);
    hash_init_hash_table(buckets.data(), 16, chains.data(), 64);
    // Bucket b gets b records for b = 1..7: t1..t5 one each, two longer than 5.
    uint16_t record = 0;
    for (unsigned b = 1; b <= 7; ++b)
        for (unsigned i = 0; i < b; ++i)
            hash_add_entry(record++, b, buckets.data(), 16, chains.data());
    size_t mark = Syslog::mark();
    hash_analyze_table(buckets.data(), 16, chains.data());
    Syslog::sync();
    auto lines = Syslog::matching(mark, "hash_analyze_table: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text,
              "hash_analyze_table: t0=9, t1=1, t2=1, t3=1, t4=1, t5=1, t6=2 (max = 7)\n");
    EXPECT_EQ(lines[0].level(), LOG_DEBUG);

    // Without buckets or without chains there is no table to describe.
    mark = Syslog::mark();
    hash_analyze_table(buckets.data(), 0, chains.data());
    hash_analyze_table(nullptr, 16, chains.data());
    hash_analyze_table(buckets.data(), 16, nullptr);
    Syslog::sync();
    EXPECT_TRUE(Syslog::matching(mark, "hash_analyze_table").empty());
}

// A block that was never initialised reads as zeros: bucket 0 then heads
// record 0, whose link is 0 again. Every walk must still end, while the
// caller holds the block's lock, and say why.
TEST(HashIndexLog, WalksOverALoopingChainEndAndLogIt) {
    std::vector<uint16_t> buckets(16, 0), chains(64, 0);
    chains[3] = 5, chains[5] = 3;  // and a longer loop through bucket 1
    buckets[1] = 3;
    long compares = 0;
    int key = 0;
    size_t mark = Syslog::mark();
    EXPECT_EQ(
        hash_search_entry(&key, 0, 0, &compares, never_matches, buckets.data(), 16, chains.data()),
        kNone);
    EXPECT_LE(compares, 0x10000);
    EXPECT_EQ(hash_add_entry(7, 1, buckets.data(), 16, chains.data()), 7);
    EXPECT_EQ(buckets[1], 3) << "no record is linked into a chain that does not end";
    EXPECT_EQ(hash_delete_entry(9, 16, buckets.data(), 16, chains.data()), 9);
    hash_analyze_table(buckets.data(), 16, chains.data());
    Syslog::sync();
    for (const char *fn :
         {"hash_search_entry", "hash_add_entry", "hash_delete_entry", "hash_analyze_table"}) {
        auto lines = Syslog::matching(mark, std::string(fn) + ": hash chain of bucket");
        ASSERT_EQ(lines.size(), 1u) << fn;
        EXPECT_EQ(lines[0].level(), LOG_ERR);
    }
    EXPECT_EQ(Syslog::matching(mark, "hash_search_entry: ")[0].text,
              "hash_search_entry: hash chain of bucket 0 does not end\n");
}

// A zeroed table loops in every bucket. All chains together hold no more
// records than there are record numbers, so the statistics stop at the first
// walk that passes that many: one bucket of 65535 steps, not 4096 of them
// while the caller holds the block's lock.
TEST(HashIndexLog, AnalyzeOfAZeroedTableStopsAtTheFirstBrokenWalk) {
    std::vector<uint16_t> buckets(4096, 0), chains(0x10000, 0);
    size_t mark = Syslog::mark();
    hash_analyze_table(buckets.data(), 4096, chains.data());
    Syslog::sync();
    auto broken = Syslog::matching(mark, "hash_analyze_table: hash chain of bucket");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].text, "hash_analyze_table: hash chain of bucket 0 does not end\n");
    auto figures = Syslog::matching(mark, "hash_analyze_table: t0=");
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].text,
              "hash_analyze_table: t0=0, t1=0, t2=0, t3=0, t4=0, t5=0, t6=1 (max = 65535)\n");
}

}  // namespace
