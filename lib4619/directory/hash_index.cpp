// Keyed hash index: bucket heads and optional chain links, all record numbers.
#include <syslog.h>

#include <algorithm>
#include <cstdint>

#include "lib4619/directory/indexes.h"

namespace {

constexpr uint16_t kNone = INDEX_NO_RECORD;

// No chain can be longer than the number of distinct record numbers. A walk
// that gets that far is going round a cycle in a zeroed or corrupted block,
// and must end rather than spin while the caller holds the block's lock.
constexpr unsigned kMaxChain = kNone;

unsigned bucket_of(unsigned hash, uint16_t nbuckets) {
    return hash & (nbuckets - 1u);
}

void log_endless_chain(const char *function, unsigned bucket) {
    syslog(LOG_ERR, "%s: hash chain of bucket %u does not end\n", function, bucket);
}

// Finds the link (the bucket head or a chain entry) that holds record.
// Returns nullptr when the chain ends first; *endless tells a capped walk.
uint16_t *find_link(uint16_t record, uint16_t *head, uint16_t *chains, bool *endless) {
    uint16_t *link = head;
    *endless = false;
    for (unsigned steps = 0; *link != kNone; ++steps) {
        if (*link == record) return link;
        if (!chains) return nullptr;
        if (steps == kMaxChain) {
            *endless = true;
            return nullptr;
        }
        link = &chains[*link];
    }
    return nullptr;
}

}  // namespace

extern "C" {

L4619_API void hash_init_hash_table(uint16_t *buckets, uint16_t nbuckets, uint16_t *chains,
                                    uint16_t nchains) noexcept {
    if (!buckets || nbuckets == 0) return;
    std::fill_n(buckets, nbuckets, kNone);
    if (chains) std::fill_n(chains, nchains, kNone);
}

L4619_API unsigned hash_get_str_hash_value(const char *text, int length) noexcept {
    if (!text || length <= 0) return 0;
    uint32_t h = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    for (int i = 0; i < length; ++i) h = h * 33u + bytes[i];
    return h;
}

L4619_API uint16_t hash_add_entry(uint16_t record, unsigned hash, uint16_t *buckets,
                                  uint16_t nbuckets, uint16_t *chains) noexcept {
    if (!buckets || nbuckets == 0 || record == kNone) return record;
    unsigned b = bucket_of(hash, nbuckets);
    if (chains) {
        bool endless;
        if (find_link(record, &buckets[b], chains, &endless)) return record;
        if (endless) {
            log_endless_chain("hash_add_entry", b);
            return record;
        }
        chains[record] = buckets[b];
    }
    buckets[b] = record;
    return record;
}

L4619_API uint16_t hash_delete_entry(uint16_t record, unsigned hash, uint16_t *buckets,
                                     uint16_t nbuckets, uint16_t *chains) noexcept {
    if (!buckets || nbuckets == 0 || record == kNone) return record;
    unsigned b = bucket_of(hash, nbuckets);
    bool endless;
    uint16_t *link = find_link(record, &buckets[b], chains, &endless);
    if (endless) log_endless_chain("hash_delete_entry", b);
    if (!link) return record;
    if (chains) {
        *link = chains[record];
        chains[record] = kNone;
    } else {
        *link = kNone;
    }
    return record;
}

L4619_API uint16_t hash_search_entry(const void *key, unsigned hash, int arg, void *context,
                                     IndexCompareFn compare, uint16_t *buckets, uint16_t nbuckets,
                                     uint16_t *chains) noexcept {
    if (!buckets || nbuckets == 0 || !compare) return kNone;
    unsigned b = bucket_of(hash, nbuckets);
    uint16_t record = buckets[b];
    for (unsigned steps = 0; record != kNone; ++steps) {
        if (compare(key, record, arg, context) == 0) return record;
        if (!chains) break;
        if (steps == kMaxChain) {
            log_endless_chain("hash_search_entry", b);
            break;
        }
        record = chains[record];
    }
    return kNone;
}

L4619_API void hash_analyze_table(uint16_t *buckets, uint16_t nbuckets, uint16_t *chains) noexcept {
    if (!buckets || nbuckets == 0 || !chains) return;
    int t[7] = {};
    unsigned longest = 0;
    // A record has one chain link, so all chains together hold no more
    // records than there are record numbers. A table whose walks go past
    // that (a zeroed one loops in every bucket) is broken: the walk ends
    // there, rather than walk every bucket to the cap while the caller holds
    // the block's lock, and the figures count the buckets walked so far.
    unsigned budget = kMaxChain;
    bool broken = false;
    for (unsigned b = 0; b < nbuckets && !broken; ++b) {
        unsigned length = 0;
        for (uint16_t r = buckets[b]; r != kNone; r = chains[r]) {
            if (budget == 0) {
                log_endless_chain("hash_analyze_table", b);
                broken = true;
                break;
            }
            --budget;
            ++length;
        }
        ++t[std::min(length, 6u)];
        longest = std::max(longest, length);
    }
    syslog(LOG_DEBUG, "%s: t0=%d, t1=%d, t2=%d, t3=%d, t4=%d, t5=%d, t6=%d (max = %d)\n",
           "hash_analyze_table", t[0], t[1], t[2], t[3], t[4], t[5], t[6],
           static_cast<int>(longest));
}

}  // extern "C"
