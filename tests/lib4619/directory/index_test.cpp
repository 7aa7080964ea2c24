// The hash and sorted indexes, driven through their C interface over plain
// arrays, the way the dictionary and the directory use them in a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "lib4619/directory/indexes.h"

namespace {

// Exercises two indexes that store record numbers and reach the keys through a compare callback.
// The hash index is a bucket array of chain heads plus a link array indexed by record number; the
// sorted index is one array in key order with a separate count. The tests own these arrays and
// inspect them directly after a change. Two randomised tests apply the same operations to a simple
// model and compare the full contents after each step. kNone ends a chain, marks an empty bucket
// and answers a search that finds nothing.
constexpr uint16_t kNone = 0xFFFF;

// Record keys live in a table the compare callback looks into; it also
// records which records it was asked about, to check what a walk visits.
struct Table {
    std::vector<int> keys = std::vector<int>(64, 0);
    std::vector<uint16_t> compared;
};

int compare_key(const void *key, uint16_t record, int arg, void *context) {
    auto *table = static_cast<Table *>(context);
    EXPECT_EQ(arg, 77) << "arg must come through unchanged";
    table->compared.push_back(record);
    int want = *static_cast<const int *>(key);
    // at() throws for a number outside the table, so a walk that takes kNone for a record is
    // caught instead of reading past the end.
    int have = table->keys.at(record);
    return want < have ? -1 : want > have ? 1 : 0;
}

// ---- hash index ----------------------------------------------------------

TEST(HashIndex, StringHashValues) {
    // The values follow from h = h * 33 + byte, starting at 0: "ab" gives 97 * 33 + 98 = 3299, and
    // "abc" gives 3299 * 33 + 99 = 108966. Null text and lengths of 0 or less give 0.
    struct Case {
        const char *text;
        int length;
        unsigned hash;
    } cases[] = {
        {"abc", 3, 108966},
        {"abc", 2, 3299},                            // only length bytes count
        {"\xff", 1, 255},                            // bytes are unsigned
        {"phone directory entry", 21, 1765037857u},  // wraps at 32 bits
        {"abc", 0, 0},
        {"abc", -1, 0},
        {nullptr, 3, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hash_get_str_hash_value(c.text, c.length), c.hash)
            << (c.text ? c.text : "(null)") << " length " << c.length;
}

TEST(HashIndex, InitFillsGivenArraysWithNone) {
    // The starting values 1 and 2 differ from kNone, so an untouched array can be told from a
    // filled one.
    std::vector<uint16_t> buckets(8, 1), chains(16, 2);
    hash_init_hash_table(buckets.data(), 8, nullptr, 16);
    EXPECT_EQ(buckets, std::vector<uint16_t>(8, kNone));
    EXPECT_EQ(chains, std::vector<uint16_t>(16, 2)) << "no chain array was given";
    hash_init_hash_table(buckets.data(), 8, chains.data(), 16);
    EXPECT_EQ(chains, std::vector<uint16_t>(16, kNone));
    // Without buckets, or with none of them, nothing is touched.
    std::vector<uint16_t> kept(16, 2);
    hash_init_hash_table(nullptr, 8, kept.data(), 16);
    EXPECT_EQ(kept, std::vector<uint16_t>(16, 2));
    hash_init_hash_table(buckets.data(), 0, kept.data(), 16);
    EXPECT_EQ(kept, std::vector<uint16_t>(16, 2)) << "a zero bucket count does nothing";
}

// One chained index with 16 buckets and room for 64 records. gtest builds a new fixture for each
// test, so the arrays start out empty.
struct Chained : testing::Test {
    Table table;
    std::vector<uint16_t> buckets = std::vector<uint16_t>(16, kNone);
    std::vector<uint16_t> chains = std::vector<uint16_t>(64, kNone);
    // Hashes 3, 19 and 35 all fall into bucket 3 of 16.
    uint16_t add(uint16_t r, unsigned h) {
        return hash_add_entry(r, h, buckets.data(), 16, chains.data());
    }
    uint16_t del(uint16_t r, unsigned h) {
        return hash_delete_entry(r, h, buckets.data(), 16, chains.data());
    }
    uint16_t search(int key, unsigned h) {
        table.compared.clear();
        return hash_search_entry(&key, h, 77, &table, compare_key, buckets.data(), 16,
                                 chains.data());
    }
};

TEST_F(Chained, NewRecordBecomesHeadAndRepeatChangesNothing) {
    EXPECT_EQ(add(5, 3), 5);
    EXPECT_EQ(add(9, 19), 9);
    EXPECT_EQ(buckets[3], 9);
    EXPECT_EQ(chains[9], 5);
    EXPECT_EQ(chains[5], kNone);
    auto b = buckets, c = chains;
    // A second link would do harm: putting 5 in front of 9 would set chains[5] to 9 while
    // chains[9] is still 5, and the chain would no longer end.
    EXPECT_EQ(add(5, 3), 5);
    EXPECT_EQ(buckets, b);
    EXPECT_EQ(chains, c) << "re-adding a record on the chain must not relink it";
}

TEST_F(Chained, SearchWalksTheChainFromTheHead) {
    table.keys[5] = 500, table.keys[9] = 900, table.keys[12] = 1200;
    add(5, 3), add(9, 19), add(12, 35);
    EXPECT_EQ(search(500, 3), 5);
    EXPECT_EQ(table.compared, (std::vector<uint16_t>{12, 9, 5}));
    // Record 9 was added with hash 19 but is found with 3, because the hash does no more than
    // choose the bucket. The walk stops at the match and does not ask about 5.
    EXPECT_EQ(search(900, 3), 9);
    EXPECT_EQ(table.compared, (std::vector<uint16_t>{12, 9}));
    EXPECT_EQ(search(123, 3), kNone);
    EXPECT_EQ(table.compared.size(), 3u);
    EXPECT_EQ(search(500, 4), kNone) << "another bucket is empty";
    EXPECT_TRUE(table.compared.empty());
}

TEST_F(Chained, DeleteUnlinksHeadMiddleAndLast) {
    add(5, 3), add(9, 19), add(12, 35);  // chain 12 -> 9 -> 5
    // Taking out 9 links its predecessor 12 straight to 5 and resets chains[9] to kNone, so the
    // removed record keeps no stale link.
    EXPECT_EQ(del(9, 19), 9);
    EXPECT_EQ(buckets[3], 12);
    EXPECT_EQ(chains[12], 5);
    EXPECT_EQ(chains[9], kNone);
    del(12, 35);
    EXPECT_EQ(buckets[3], 5);
    EXPECT_EQ(chains[12], kNone);
    del(5, 3);
    EXPECT_EQ(buckets[3], kNone);
    EXPECT_EQ(chains, std::vector<uint16_t>(64, kNone));
}

TEST_F(Chained, DeleteOfRecordNotOnTheChainChangesNothing) {
    add(5, 3), add(9, 19);
    auto b = buckets, c = chains;
    // The record number comes back although nothing was removed, so the return value does not tell
    // whether the delete found its record.
    EXPECT_EQ(del(7, 3), 7);
    EXPECT_EQ(del(5, 4), 5);  // right record, wrong bucket
    EXPECT_EQ(buckets, b);
    EXPECT_EQ(chains, c);
}

TEST_F(Chained, BucketIsTheHashMaskedByTheBucketCount) {
    std::vector<uint16_t> big(4096, kNone);
    // The mask is 4096 - 1 = 0xFFF, and 0x12345 & 0xFFF = 0x345. Such a mask reaches all buckets
    // only if their count is a power of two. The link array can stay at 64 entries because it is
    // indexed by record number.
    hash_add_entry(7, 0x12345, big.data(), 4096, chains.data());
    EXPECT_EQ(big[0x345], 7);
    EXPECT_EQ(std::count(big.begin(), big.end(), kNone), 4095);
}

TEST_F(Chained, MissingArraysOrNoneRecordDoNothing) {
    auto b = buckets, c = chains;
    EXPECT_EQ(hash_add_entry(5, 3, nullptr, 16, chains.data()), 5);
    EXPECT_EQ(hash_add_entry(5, 3, buckets.data(), 0, chains.data()), 5);
    EXPECT_EQ(add(kNone, 3), kNone);
    EXPECT_EQ(hash_delete_entry(5, 3, nullptr, 16, chains.data()), 5);
    EXPECT_EQ(del(kNone, 3), kNone);
    EXPECT_EQ(buckets, b);
    EXPECT_EQ(chains, c);
    add(5, 3);
    int key = 0;
    EXPECT_EQ(hash_search_entry(&key, 3, 77, &table, nullptr, buckets.data(), 16, chains.data()),
              kNone);
    EXPECT_EQ(hash_search_entry(&key, 3, 77, &table, compare_key, nullptr, 16, chains.data()),
              kNone);
}

// Without a link array a bucket holds one record: 9 overwrites 5, and key 500 is then compared
// with 9 alone and not found. Delete clears the bucket only if it holds the record named.
TEST(HashIndexDirectMapped, NewerRecordReplacesAndSearchComparesOnlyIt) {
    Table table;
    table.keys[5] = 500, table.keys[9] = 900;
    std::vector<uint16_t> buckets(16, kNone);
    hash_add_entry(5, 3, buckets.data(), 16, nullptr);
    hash_add_entry(9, 19, buckets.data(), 16, nullptr);
    EXPECT_EQ(buckets[3], 9);
    int key = 500;
    EXPECT_EQ(hash_search_entry(&key, 3, 77, &table, compare_key, buckets.data(), 16, nullptr),
              kNone);
    EXPECT_EQ(table.compared, (std::vector<uint16_t>{9}));
    hash_delete_entry(5, 3, buckets.data(), 16, nullptr);
    EXPECT_EQ(buckets[3], 9) << "5 is no longer there to delete";
    hash_delete_entry(9, 19, buckets.data(), 16, nullptr);
    EXPECT_EQ(buckets[3], kNone);
}

// Many adds, deletes and searches against a plain model: each bucket is a
// list with the newest record first.
TEST(HashIndex, AgreesWithAModelOverRandomOperations) {
    constexpr uint16_t kRecords = 60, kBuckets = 8;
    Table table;
    // The keys all differ, so a search by key has just one right answer.
    for (uint16_t r = 0; r < kRecords; ++r) table.keys[r] = r * 7 + 1;
    std::vector<uint16_t> buckets(kBuckets), chains(kRecords);
    // The vectors start as zeros, which would read as links to record 0, so this has to come
    // before the first add.
    hash_init_hash_table(buckets.data(), kBuckets, chains.data(), kRecords);
    std::map<unsigned, std::vector<uint16_t>> model;
    std::mt19937 rng(4619);
    for (int step = 0; step < 5000; ++step) {
        uint16_t r = rng() % kRecords;
        // The int's own bytes are hashed, so h depends on the machine's byte order. The model uses
        // the same h, so the outcome does not.
        unsigned h = hash_get_str_hash_value(reinterpret_cast<const char *>(&table.keys[r]), 4);
        auto &list = model[h & (kBuckets - 1)];
        auto it = std::find(list.begin(), list.end(), r);
        if (rng() % 2) {
            hash_add_entry(r, h, buckets.data(), kBuckets, chains.data());
            if (it == list.end()) list.insert(list.begin(), r);
        } else {
            hash_delete_entry(r, h, buckets.data(), kBuckets, chains.data());
            if (it != list.end()) list.erase(it);
        }
        int key = table.keys[r];
        uint16_t found = hash_search_entry(&key, h, 77, &table, compare_key, buckets.data(),
                                           kBuckets, chains.data());
        for (unsigned b = 0; b < kBuckets; ++b) {
            std::vector<uint16_t> walked;
            // The size limit ends the walk after 61 records, so a looping chain fails the
            // comparison instead of hanging the test.
            for (uint16_t x = buckets[b]; x != kNone && walked.size() <= kRecords; x = chains[x])
                walked.push_back(x);
            ASSERT_EQ(walked, model[b]) << "bucket " << b << " after step " << step;
        }
        bool present = std::find(list.begin(), list.end(), r) != list.end();
        ASSERT_EQ(found, present ? r : kNone) << "step " << step;
    }
}

// ---- sorted index --------------------------------------------------------

struct Sorted : testing::Test {
    Table table;
    std::vector<uint16_t> array = std::vector<uint16_t>(32, 0);
    uint16_t count = 0;
    int add(uint16_t r) {
        return sort_add_entry(r, &table.keys[r], 77, &table, compare_key, array.data(), &count);
    }
    // The key is passed separately so that a test can pair a record with a key that is not its
    // own.
    int del(uint16_t r, int key) {
        return sort_delete_entry(r, &key, 77, &table, compare_key, array.data(), &count);
    }
    uint16_t search(int key, int *pos) {
        return sort_search_entry(&key, 77, &table, compare_key, array.data(), count, pos);
    }
    std::vector<uint16_t> entries() const { return {array.begin(), array.begin() + count}; }
};

TEST_F(Sorted, InitZeroesCapacityAndCount) {
    std::vector<uint16_t> a(10, 9);
    uint16_t n = 4;
    sort_init_sorted_table(a.data(), 8, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(a, (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 9, 9}));
    sort_init_sorted_table(nullptr, 8, &n);
    sort_init_sorted_table(a.data(), 8, nullptr);
}

TEST_F(Sorted, KeepsRecordsInKeyOrder) {
    table.keys[1] = 40, table.keys[2] = 10, table.keys[3] = 30, table.keys[4] = 20,
    table.keys[5] = 50;
    for (uint16_t r : {1, 2, 3, 4, 5}) add(r);
    EXPECT_EQ(entries(), (std::vector<uint16_t>{2, 4, 3, 1, 5}));
    // An absent key reports where it would go.
    struct Case {
        int key;
        int position;
    } cases[] = {{5, 0}, {15, 1}, {35, 3}, {45, 4}, {99, 5}};
    // The position of an absent key is the number of entries with smaller keys: 35 comes after 10,
    // 20 and 30, hence 3. The preset -7 is no valid answer, so a position left unwritten shows.
    for (auto c : cases) {
        int pos = -7;
        EXPECT_EQ(search(c.key, &pos), kNone) << c.key;
        EXPECT_EQ(pos, c.position) << c.key;
    }
    int pos;
    EXPECT_EQ(search(30, &pos), 3);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(search(30, nullptr), 3) << "the position pointer is optional";
}

TEST_F(Sorted, NewestOfEqualKeysComesFirstAndRepeatChangesNothing) {
    table.keys[7] = 10, table.keys[8] = 30;
    for (uint16_t r : {1, 2, 3}) table.keys[r] = 20;
    add(7), add(8);
    for (uint16_t r : {1, 2, 3}) add(r);
    EXPECT_EQ(entries(), (std::vector<uint16_t>{7, 3, 2, 1, 8}));
    int pos;
    EXPECT_EQ(search(20, &pos), 3);
    EXPECT_EQ(pos, 1);
    // Record 2 sits inside the run of equal keys, behind 3. The repeat is noticed only if the run
    // is searched by record number, not just at its first entry.
    add(2);
    add(1);
    EXPECT_EQ(entries(), (std::vector<uint16_t>{7, 3, 2, 1, 8}));
}

TEST_F(Sorted, DeleteTakesOnlyTheNamedRecordOfItsRun) {
    for (uint16_t r : {1, 2, 3}) table.keys[r] = 20;
    table.keys[4] = 10, table.keys[5] = 30;
    for (uint16_t r : {4, 5, 1, 2, 3}) add(r);  // 4 3 2 1 5
    EXPECT_EQ(del(2, 20), 2);
    EXPECT_EQ(entries(), (std::vector<uint16_t>{4, 3, 1, 5}));
    // Both key and record number must match. Unlike the hash index, the sorted one answers -1 when
    // the record is not found.
    EXPECT_EQ(del(9, 20), -1) << "equal key, but record 9 is not in the run";
    EXPECT_EQ(del(1, 25), -1) << "no entry has that key";
    EXPECT_EQ(entries(), (std::vector<uint16_t>{4, 3, 1, 5}));
    del(5, 30), del(4, 10), del(3, 20), del(1, 20);
    EXPECT_EQ(count, 0);
}

TEST_F(Sorted, EmptyIndex) {
    int pos = -7;
    // The array is full of zeros, so a read that ignored the count would return record 0 instead
    // of kNone.
    EXPECT_EQ(search(5, &pos), kNone);
    EXPECT_EQ(pos, 0);
    // A cursor of -1 stands outside the list, and on an empty list a step in either direction
    // leaves it there.
    int cursor = -1;
    EXPECT_EQ(sort_get_next_entry(array.data(), 0, &cursor), kNone);
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(sort_get_prev_entry(array.data(), 0, &cursor), kNone);
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(sort_get_curr_entry(array.data(), 0, 0), kNone);
    EXPECT_EQ(del(1, 0), -1);
}

TEST_F(Sorted, CursorsStepOffEitherEndToOutside) {
    array = {11, 12, 13};
    count = 3;
    int cursor = -1;
    std::vector<uint16_t> forward;
    // The first step from -1 lands on position 0. The step past the last entry returns kNone and
    // puts the cursor back to -1, which ends the loop.
    for (uint16_t r; (r = sort_get_next_entry(array.data(), count, &cursor)) != kNone;)
        forward.push_back(r);
    EXPECT_EQ(forward, (std::vector<uint16_t>{11, 12, 13}));
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(sort_get_next_entry(array.data(), count, &cursor), 11) << "outside starts over";

    cursor = -1;
    std::vector<uint16_t> backward;
    // Going backward, -1 leads to the last entry, so one starting value serves both directions.
    for (uint16_t r; (r = sort_get_prev_entry(array.data(), count, &cursor)) != kNone;)
        backward.push_back(r);
    EXPECT_EQ(backward, (std::vector<uint16_t>{13, 12, 11}));
    EXPECT_EQ(cursor, -1);

    cursor = 1;
    EXPECT_EQ(sort_get_prev_entry(array.data(), count, &cursor), 11);
    EXPECT_EQ(cursor, 0);
    cursor = 7;  // stale cursor beyond the count
    EXPECT_EQ(sort_get_next_entry(array.data(), count, &cursor), kNone);
    EXPECT_EQ(cursor, -1);

    struct Case {
        int position;
        uint16_t record;
    } cases[] = {{-1, kNone}, {0, 11}, {2, 13}, {3, kNone}};
    for (auto c : cases)
        EXPECT_EQ(sort_get_curr_entry(array.data(), count, c.position), c.record) << c.position;
    EXPECT_EQ(sort_get_next_entry(nullptr, count, &cursor), kNone);
    EXPECT_EQ(sort_get_prev_entry(array.data(), count, nullptr), kNone);
}

TEST_F(Sorted, MissingArrayOrCompareDoNothing) {
    add(1);
    int key = 0, pos = 5;
    // A search that cannot run reports position -1, which keeps it apart from the insert position
    // 0 of an empty index.
    EXPECT_EQ(sort_search_entry(&key, 77, &table, nullptr, array.data(), count, &pos), kNone);
    EXPECT_EQ(pos, -1);
    pos = 5;
    EXPECT_EQ(sort_search_entry(&key, 77, &table, compare_key, nullptr, count, &pos), kNone);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(sort_add_entry(9, &key, 77, &table, nullptr, array.data(), &count), 9);
    EXPECT_EQ(sort_add_entry(9, &key, 77, &table, compare_key, nullptr, &count), 9);
    // With the count missing, the record number comes back, not the -1 of a record that was looked
    // for and not found.
    EXPECT_EQ(sort_delete_entry(1, &key, 77, &table, compare_key, array.data(), nullptr), 1);
    EXPECT_EQ(entries(), (std::vector<uint16_t>{1}));
}

// Random adds and deletes with many equal keys against a model: a key-ordered
// list where a new record goes before its equals.
TEST_F(Sorted, AgreesWithAModelOverRandomOperations) {
    std::mt19937 rng(19);
    // Thirty records share six possible key values, so many keys are equal and the order within a
    // run is put to the test.
    for (uint16_t r = 0; r < 30; ++r) table.keys[r] = rng() % 6;
    // Thirty entries are enough because a repeated add does not grow the index.
    array.assign(30, 0);
    std::vector<uint16_t> model;
    for (int step = 0; step < 3000; ++step) {
        uint16_t r = rng() % 30;
        bool present = std::find(model.begin(), model.end(), r) != model.end();
        if (rng() % 2) {
            add(r);
            if (!present) {
                // If no key is as large, find_if returns end() and the insert below appends the
                // record.
                auto at = std::find_if(model.begin(), model.end(),
                                       [&](uint16_t x) { return table.keys[x] >= table.keys[r]; });
                model.insert(at, r);
            }
        } else {
            del(r, table.keys[r]);
            if (present) model.erase(std::find(model.begin(), model.end(), r));
        }
        ASSERT_EQ(entries(), model) << "after step " << step;
    }
}

}  // namespace
