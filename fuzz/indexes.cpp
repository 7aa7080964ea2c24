// Fuzz target: the hash and sorted index operations over arrays that hold
// anything, as they do in a zeroed or damaged shared block. The arrays are
// as long as a record number can reach, so only the walks themselves are
// judged: each ends, a search's record is one its compare matched, a cursor
// stays inside -1 .. count - 1, and on an array that is in order a sorted
// search finds the first record of the key, or the place it belongs.
#include "lib4619/directory/indexes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/support/check.h"

namespace {

constexpr uint16_t kNone = INDEX_NO_RECORD;
constexpr size_t kRecords = 0x10000;  // every record number, 0xFFFF included

// A record's key, and what the compare saw.
struct Keys {
    std::vector<uint8_t> of = std::vector<uint8_t>(kRecords);
    unsigned compares = 0;
    uint16_t last_match = kNone;
};

int compare(const void *key, uint16_t record, int, void *context) {
    auto *k = static_cast<Keys *>(context);
    ++k->compares;
    int diff = *static_cast<const uint8_t *>(key) - k->of[record];
    if (diff == 0) k->last_match = record;
    return diff;
}

// No walk visits more records than there are record numbers, plus the few
// steps back over equal keys a sorted search takes.
void check_walk_ended(const Keys &k) {
    FUZZ_PROMISE(k.compares <= 2 * kRecords);
}

void hash_ops(FuzzedDataProvider &in, Keys &keys) {
    const uint16_t nbuckets = static_cast<uint16_t>(1u << in.ConsumeIntegralInRange(0, 12));
    std::vector<uint16_t> buckets(nbuckets), chains(kRecords);
    const bool chained = in.ConsumeBool();
    // The damage: bucket and chain contents straight from the input, the
    // rest none or a pattern that loops.
    const uint16_t fill = in.ConsumeIntegral<uint16_t>();
    std::fill(buckets.begin(), buckets.end(), fill);
    std::fill(chains.begin(), chains.end(), in.ConsumeIntegral<uint16_t>());
    for (int n = in.ConsumeIntegralInRange(0, 64); n > 0; --n) {
        const bool bucket = in.ConsumeBool();
        const uint16_t at = in.ConsumeIntegral<uint16_t>();
        const uint16_t value = in.ConsumeIntegral<uint16_t>();
        if (bucket)
            buckets[at % nbuckets] = value;
        else
            chains[at] = value;
    }
    uint16_t *chain = chained ? chains.data() : nullptr;
    for (int ops = 0; in.remaining_bytes() > 0 && ops < 8; ++ops) {
        const uint16_t record = in.ConsumeIntegral<uint16_t>();
        const unsigned hash = in.ConsumeIntegral<unsigned>();
        keys.compares = 0;
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
                FUZZ_PROMISE(hash_add_entry(record, hash, buckets.data(), nbuckets, chain) ==
                             record);
                break;
            case 1:
                FUZZ_PROMISE(hash_delete_entry(record, hash, buckets.data(), nbuckets, chain) ==
                             record);
                break;
            case 2: {
                uint8_t key = in.ConsumeIntegral<uint8_t>();
                keys.last_match = kNone;
                uint16_t found = hash_search_entry(&key, hash, 0, &keys, compare, buckets.data(),
                                                   nbuckets, chain);
                FUZZ_PROMISE(found == kNone || found == keys.last_match);
                break;
            }
            default:
                hash_analyze_table(buckets.data(), nbuckets, chain);
                break;
        }
        check_walk_ended(keys);
    }
}

void sorted_ops(FuzzedDataProvider &in, Keys &keys) {
    // One entry more than a count can say, for an add to a full index.
    std::vector<uint16_t> array(kRecords + 1);
    uint16_t count = in.ConsumeIntegral<uint16_t>() % 2048;
    for (uint16_t i = 0; i < count; ++i) array[i] = in.ConsumeIntegral<uint16_t>();
    for (int ops = 0; in.remaining_bytes() > 0 && ops < 16; ++ops) {
        const bool ordered =
            std::is_sorted(array.begin(), array.begin() + count,
                           [&](uint16_t a, uint16_t b) { return keys.of[a] < keys.of[b]; });
        const uint16_t record = in.ConsumeIntegral<uint16_t>();
        uint8_t key = in.ConsumeIntegral<uint8_t>();
        keys.compares = 0;
        switch (in.ConsumeIntegralInRange(0, 4)) {
            case 0:
                if (count == 0xFFFF) break;
                sort_add_entry(record, &key, 0, &keys, compare, array.data(), &count);
                break;
            case 1:
                sort_delete_entry(record, &key, 0, &keys, compare, array.data(), &count);
                break;
            case 2: {
                int position = -2;
                uint16_t found =
                    sort_search_entry(&key, 0, &keys, compare, array.data(), count, &position);
                FUZZ_PROMISE(position >= 0 && position <= count);
                if (!ordered) break;
                auto first =
                    std::lower_bound(array.begin(), array.begin() + count, key,
                                     [&](uint16_t r, uint8_t k) { return keys.of[r] < k; });
                FUZZ_PROMISE(position == first - array.begin());
                bool present = first != array.begin() + count && keys.of[*first] == key;
                FUZZ_PROMISE(found == (present ? *first : kNone));
                break;
            }
            default: {
                int cursor = in.ConsumeIntegralInRange(-3, count + 3);
                for (int steps = in.ConsumeIntegralInRange(0, 8); steps > 0; --steps) {
                    uint16_t r = in.ConsumeBool()
                                     ? sort_get_next_entry(array.data(), count, &cursor)
                                     : sort_get_prev_entry(array.data(), count, &cursor);
                    FUZZ_PROMISE(cursor >= -1 && cursor < count);
                    FUZZ_PROMISE(cursor == -1 ? r == kNone : r == array[cursor]);
                }
                break;
            }
        }
        check_walk_ended(keys);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    static Keys keys;
    static uint8_t keyed = 0;
    // Few distinct keys, so equal runs and chains of one bucket are common.
    const uint8_t spread = in.ConsumeIntegralInRange<uint8_t>(1, 255);
    if (spread != keyed)
        for (size_t r = 0; r < kRecords; ++r) keys.of[r] = static_cast<uint8_t>(r % spread);
    keyed = spread;
    if (in.ConsumeBool())
        hash_ops(in, keys);
    else
        sorted_ops(in, keys);
    return 0;
}
