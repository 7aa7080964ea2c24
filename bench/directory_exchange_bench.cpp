// The directory's exchange files with 200 contacts, every field filled:
//
// - the export of the XML and of the comma-separated file
//   (perdir_export_to_file: the block locked, every contact written, the
//   file replaced whole);
// - the import of each back with mode 1 (perdir_import_from_file: the file
//   read whole, every contact deleted, the 200 read and added with their
//   indexes and speed dials);
// - as the reference, a plain copy of the same file: read whole and written
//   whole through the same file replacement the export uses, so the ratios
//   tell what the formats cost beyond moving their bytes.
//
// Ratios are printed after the run. Runs inside testbed/sandbox (the
// handset's key 6, /etc and /var/log).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/directory_common.h"
#include "lib4619/common/full_io.h"
#include "lib4619/common/replace_file.h"
#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/directory_io.h"
#include "lib4619/directory/record_file.h"

using namespace l4619::directory;
using directory_bench::ratio;
using directory_bench::remove_block;

namespace {

const char *const kFirst[] = {"James", "Mary", "John", "Linda", "Jim",  "Joan",  "Jo-Ann",
                              "Kate",  "Karl", "Lena", "Mike",  "Nora", "Zoë",   "Paul",
                              "Quinn", "Rosa", "Sam",  "Tina",  "Uma",  "Victor"};
const char *const kLast[] = {"Smith",  "Jones", "Lee",  "O'Brien", "Kim",  "Moore",
                             "Taylor", "White", "Hall", "Young",   "King", "Wright"};

PerdirRecord contact(int n) {
    PerdirRecord r{};
    snprintf(r.firstName, sizeof r.firstName, "%s", kFirst[n % 20]);
    snprintf(r.lastName, sizeof r.lastName, "%s %d", kLast[n % 12], n);
    snprintf(r.nickname, sizeof r.nickname, "%s \"%c\"", kFirst[n % 20], 'A' + n % 26);
    snprintf(r.jobTitle, sizeof r.jobTitle, "Engineer, grade %d", n % 7);
    snprintf(r.company, sizeof r.company, "%s & Sons", kLast[(n + 5) % 12]);
    snprintf(r.street, sizeof r.street, "%d Main Street, Flat %d", n + 1, n % 9);
    snprintf(r.city, sizeof r.city, "Springfield");
    snprintf(r.state, sizeof r.state, "ST");
    snprintf(r.postalCode, sizeof r.postalCode, "%05d", 10000 + n);
    snprintf(r.country, sizeof r.country, "Utopia");
    snprintf(r.email, sizeof r.email, "user%d@example.org", n);
    snprintf(r.im, sizeof r.im, "xmpp:user%d", n);
    for (int k = 0; k < 4; ++k) snprintf(r.phone[k], sizeof r.phone[k], "+1 555 %d%04d", k, n);
    r.defaultPhone = static_cast<uint16_t>(n % 4);
    return r;
}

// A new directory of 200 contacts, the first 98 with a speed dial each.
bool directory_of_200() {
    remove_block();
    unlink(kRecordFile);
    if (kDirBlock.create() != 1 || gDir_initBuffers() != 0) return false;
    for (int n = 0; n < 200; ++n) {
        PerdirRecord r = contact(n);
        uint32_t id = perdir_add_entry(&r);
        if (!id) return false;
        if (n < 98 && !spddial_add_entry(2 + n, id, n % 4)) return false;
    }
    return true;
}

// The file at path, whole; empty when it cannot be read.
std::string read_whole(const char *path) {
    std::string data;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    char chunk[65536];
    size_t n;
    while ((n = l4619::read_full(fd, chunk, sizeof chunk)) > 0) {
        data.append(chunk, n);
        if (n < sizeof chunk) break;
    }
    close(fd);
    return data;
}

const char *path_of(int type) {
    return type == PERDIR_EXPORT_XML ? "/var/log/perdir_xml.txt" : "/var/log/perdir_rec.csv";
}

void BM_Export(benchmark::State &state) {
    int type = static_cast<int>(state.range(0));
    if (!directory_of_200()) return state.SkipWithError("no directory");
    char path[PERDIR_EXPORT_PATH_SIZE];
    for (auto _ : state) {
        perdir_export_to_file(path, type);
        if (!path[0]) return state.SkipWithError("not exported");
    }
    state.counters["bytes"] = static_cast<double>(read_whole(path).size());
}

void BM_Import(benchmark::State &state) {
    int type = static_cast<int>(state.range(0));
    if (!directory_of_200()) return state.SkipWithError("no directory");
    char path[PERDIR_EXPORT_PATH_SIZE];
    perdir_export_to_file(path, type);
    for (auto _ : state)
        if (perdir_import_from_file(path, PERDIR_IMPORT_REPLACE_ALL, 1) != 200)
            return state.SkipWithError("not all imported");
}

// The reference: the same file read whole and written whole, as the export
// writes it.
void BM_Copy(benchmark::State &state) {
    int type = static_cast<int>(state.range(0));
    if (!directory_of_200()) return state.SkipWithError("no directory");
    char path[PERDIR_EXPORT_PATH_SIZE];
    perdir_export_to_file(path, type);
    std::string copy = std::string(path) + ".copy";
    for (auto _ : state) {
        std::string data = read_whole(path);
        if (data.empty() || l4619::replace_file(copy.c_str(), data.data(), data.size(), 0644) != 0)
            return state.SkipWithError("not copied");
    }
    unlink(copy.c_str());
}

BENCHMARK(BM_Export)->Arg(PERDIR_EXPORT_XML)->Arg(PERDIR_EXPORT_CSV)->MinTime(1.0);
BENCHMARK(BM_Import)->Arg(PERDIR_EXPORT_XML)->Arg(PERDIR_EXPORT_CSV)->MinTime(1.0);
BENCHMARK(BM_Copy)->Arg(PERDIR_EXPORT_XML)->Arg(PERDIR_EXPORT_CSV)->MinTime(1.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    directory_bench::RatioReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    for (int type : {PERDIR_EXPORT_XML, PERDIR_EXPORT_CSV}) {
        std::string size = std::to_string(read_whole(path_of(type)).size());
        std::string what = type == PERDIR_EXPORT_XML ? "XML" : "CSV";
        std::string arg = "/" + std::to_string(type);
        ratio(what + " export of 200 contacts vs a copy of its " + size + " bytes",
              r.of("BM_Export" + arg), r.of("BM_Copy" + arg));
        ratio(what + " import of 200 contacts (mode 1) vs a copy of the file",
              r.of("BM_Import" + arg), r.of("BM_Copy" + arg));
    }
    remove_block();
    benchmark::Shutdown();
    return 0;
}
