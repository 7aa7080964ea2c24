// The directory's keypad search over 200 contacts, and the load of a record
// file of 200 contacts, each against a simple baseline in the same run:
//
// - the search through perdir_search_multi_fields (block attached and
//   locked, every match handed to a callback), with the cache emptied before
//   each search (uncached), answered from the cache (cached), and typed one
//   key at a time (each keystroke narrows the cached result); the baseline
//   is a linear scan over a plain array of the same 200 records with the
//   same chart and the same matching rule, without block or lock (once per
//   key for the typed search);
// - the load as the record file task makes it, every line parsed and the
//   contact indexed into a new block; the baseline reads the same file raw.
//
// Ratios are printed after the run. Runs inside testbed/sandbox (the
// handset's key 6 and /etc).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/directory_common.h"
#include "lib4619/common/full_io.h"
#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/record_file.h"
#include "lib4619/directory/sync.h"

using namespace l4619::directory;
using directory_bench::ratio;
using directory_bench::remove_block;

namespace {

const char *kKeys[12] = {"0",       "1",         "abcABC2", "defDEF3",   "ghiGHI4", "jklJKL5",
                         "mnoMNO6", "pqrsPQRS7", "tuvTUV8", "wxyzWXYZ9", "*",       "#"};
const char *const kFirst[] = {"James", "Mary", "John", "Linda", "Jim",  "Joan",  "Jo-Ann",
                              "Kate",  "Karl", "Lena", "Mike",  "Nora", "Omar",  "Paul",
                              "Quinn", "Rosa", "Sam",  "Tina",  "Uma",  "Victor"};
const char *const kLast[] = {"Smith",  "Jones", "Lee",  "Brown", "Kim",  "Moore",
                             "Taylor", "White", "Hall", "Young", "King", "Wright"};
constexpr char kQuery[] = "5646";  // J, o/m/n, g/h/i, m/n/o: "Jim", "John", "Joan", ...

DirectoryBlock *attached() {
    int id = shmget(GDIR_KEY, 0, 0);
    void *a = id < 0 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, 0);
    return a == reinterpret_cast<void *>(-1) ? nullptr : static_cast<DirectoryBlock *>(a);
}

PerdirRecord contact(int n) {
    PerdirRecord r{};
    set_text(r.firstName, kFirst[n % 20]);
    set_text(r.lastName, std::string(kLast[n % 12]) + (n >= 120 ? " Jr" : ""));
    if (n % 7 == 0) set_text(r.company, "Globex");
    snprintf(r.phone[0], sizeof r.phone[0], "555%04d", n);
    return r;
}

// A new directory of 200 contacts and the keypad chart; the block's address.
DirectoryBlock *directory_of_200() {
    remove_block();
    unlink(kRecordFile);
    if (kDirBlock.create() != 1 || gDir_initBuffers() != 0) return nullptr;
    for (int n = 0; n < 200; ++n) {
        PerdirRecord r = contact(n);
        if (!perdir_add_entry(&r)) return nullptr;
    }
    if (gDir_update_keypad_chart(kKeys) != 0) return nullptr;
    return attached();
}

int count_hit(const char *, int, const PerdirRecord *, int, int, int, int, void *user1, void *) {
    ++*static_cast<int *>(user1);
    return 1;
}

void BM_KeypadSearchUncached(benchmark::State &state) {
    DirectoryBlock *block = directory_of_200();
    if (!block) return state.SkipWithError("no directory");
    int hits = 0;
    for (auto _ : state) {
        block->cache.validQueries = 0;
        benchmark::DoNotOptimize(
            perdir_search_multi_fields(kQuery, 1, 0, 0, &hits, nullptr, count_hit));
    }
    state.counters["matches"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_KeypadSearchCached(benchmark::State &state) {
    DirectoryBlock *block = directory_of_200();
    if (!block) return state.SkipWithError("no directory");
    int hits = 0;
    perdir_search_multi_fields(kQuery, 1, 0, 0, &hits, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            perdir_search_multi_fields(kQuery, 1, 0, 0, &hits, nullptr, count_hit));
}

// One search per key typed, as the GUI asks while a number is keyed in.
void BM_KeypadSearchTyped(benchmark::State &state) {
    DirectoryBlock *block = directory_of_200();
    if (!block) return state.SkipWithError("no directory");
    int hits = 0;
    for (auto _ : state) {
        block->cache.validQueries = 0;
        for (size_t n = 1; n <= strlen(kQuery); ++n) {
            std::string typed(kQuery, n);
            benchmark::DoNotOptimize(
                perdir_search_multi_fields(typed.c_str(), 1, 0, 0, &hits, nullptr, count_hit));
        }
    }
}

// The baseline: the same records in a plain array, the same chart, the same
// rule (a letter key skips what is on no letter key), no block and no lock.
struct Plain {
    std::vector<PerdirRecord> records;
    char chart[256] = {};

    Plain() {
        for (int n = 0; n < 200; ++n) records.push_back(contact(n));
        for (int i = 0; i < 12; ++i)
            for (const char *p = kKeys[i]; *p; ++p)
                chart[static_cast<unsigned char>(*p)] = "0123456789*#"[i];
    }
    unsigned match(const char *q, const char *field) const {
        size_t n = strlen(q), len = strlen(field), i = 0, j = 0;
        if (len < n) return 0;
        while (j < n && i < len) {
            char a = chart[static_cast<unsigned char>(q[j])];
            char b = chart[static_cast<unsigned char>(field[i])];
            bool letter_a = a >= '2' && a <= '9', letter_b = b >= '2' && b <= '9';
            if (a == b) {
                ++i;
                ++j;
            } else if (letter_a && !letter_b) {
                ++i;
            } else {
                break;
            }
        }
        return j == n ? static_cast<unsigned>(i) : 0;
    }
    int search(const char *q, int *hits) const {
        int count = 0;
        for (const PerdirRecord &r : records) {
            unsigned f = match(q, r.firstName), l = match(q, r.lastName), k = match(q, r.nickname),
                     c = match(q, r.company);
            if (f || l || k || c) {
                ++count;
                count_hit(q, count, &r, f, l, k, c, hits, nullptr);
            }
        }
        return count;
    }
};

void BM_LinearScan(benchmark::State &state) {
    Plain plain;
    int hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(plain.search(kQuery, &hits));
    state.counters["matches"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// A record file of the 200 contacts, as the task writes it.
bool file_of_200() {
    if (!directory_of_200()) return false;
    HeldDirectory block;
    if (!block) return false;
    begin_load(block.get());
    return flush_locked(block.get());
}

void BM_LoadRecordFile(benchmark::State &state) {
    if (!file_of_200()) return state.SkipWithError("no record file");
    for (auto _ : state) {
        remove_block();
        if (kDirBlock.create() != 1 || gDir_initBuffers() != 0)
            return state.SkipWithError("no block");
        HeldDirectory block;
        begin_load(block.get());
        load_records(block.get(), -1, false);
        if (block->sortedCount[0] != 200) return state.SkipWithError("not all loaded");
    }
}

void BM_RawReadRecordFile(benchmark::State &state) {
    if (!file_of_200()) return state.SkipWithError("no record file");
    std::vector<char> buffer(11 + 1622 * 256);
    for (auto _ : state) {
        int fd = open(kRecordFile, O_RDONLY | O_CLOEXEC);
        size_t n = l4619::read_full(fd, buffer.data(), buffer.size());
        close(fd);
        if (n != 11 + 1622 * 200) return state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The linear scan for each key typed, as the baseline of the typed search.
void BM_LinearScanTyped(benchmark::State &state) {
    Plain plain;
    int hits = 0;
    for (auto _ : state)
        for (size_t n = 1; n <= strlen(kQuery); ++n) {
            std::string typed(kQuery, n);
            benchmark::DoNotOptimize(plain.search(typed.c_str(), &hits));
        }
}

BENCHMARK(BM_KeypadSearchUncached)->MinTime(1.0);
BENCHMARK(BM_KeypadSearchCached)->MinTime(1.0);
BENCHMARK(BM_KeypadSearchTyped)->MinTime(1.0);
BENCHMARK(BM_LinearScan)->MinTime(1.0);
BENCHMARK(BM_LinearScanTyped)->MinTime(1.0);
BENCHMARK(BM_LoadRecordFile)->MinTime(1.0);
BENCHMARK(BM_RawReadRecordFile)->MinTime(1.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    directory_bench::RatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    double scan = r.of("BM_LinearScan");
    ratio("keypad search, uncached, vs a linear scan", r.of("BM_KeypadSearchUncached"), scan);
    ratio("keypad search, cached, vs a linear scan", r.of("BM_KeypadSearchCached"), scan);
    ratio("keypad search typed key by key (4 searches) vs a linear scan per key",
          r.of("BM_KeypadSearchTyped"), r.of("BM_LinearScanTyped"));
    ratio("load of 200 contacts vs a raw read of the file", r.of("BM_LoadRecordFile"),
          r.of("BM_RawReadRecordFile"));
    benchmark::Shutdown();
    remove_block();
    unlink(kRecordFile);
    return 0;
}
