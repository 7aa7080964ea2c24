// The multi-field search over the four name fields, by text prefix or by
// key sequence through the keypad chart, and its result cache.
//
// The cache holds up to ten queries, each with its matches in a shared hit
// array. A query that extends a cached one (each keystroke of a search that
// is being typed) re-tests only the cached query's matches, and a query
// cached already is answered from the cache alone. Every change of contacts,
// names or the keypad chart empties the cache.
#include <syslog.h>

#include "lib4619/directory/directory_ops.h"

namespace l4619::directory {

namespace {

constexpr char gDir_Keypad_Char[] = "0123456789*#";

bool letter_key(char key) {
    return key >= '2' && key <= '9';
}

unsigned text_match(std::string_view query, std::string_view field) {
    if (field.size() < query.size()) return 0;
    return casecmp(field.substr(0, query.size()), query) == 0 ? static_cast<unsigned>(query.size())
                                                              : 0;
}

// The mode as the cache stores it: 0 text, any other value keypad (one
// whose low 16 bits are 0 is stored as 1, so it never reads back as text).
uint16_t stored_mode(int mode) {
    if (mode == 0) return 0;
    auto low = static_cast<uint16_t>(mode);
    return low != 0 ? low : 1;
}

// A cache whose counts or hit ranges lie outside its arrays was damaged: it
// is dropped rather than read.
void check_cache(SearchCache &cache) {
    bool sound = cache.validQueries <= PERDIR_CACHED_QUERIES;
    for (unsigned e = 0; sound && e < cache.validQueries; ++e) {
        const CachedQuery &q = cache.queries[e];
        sound = q.order <= 1 && q.firstHit <= PERDIR_CACHED_HITS &&
                q.hitCount <= PERDIR_CACHED_HITS - q.firstHit;
    }
    if (sound) return;
    syslog(LOG_ERR, "directory: search cache broken: %u queries\n",
           static_cast<unsigned>(cache.validQueries));
    cache.validQueries = 0;
}

// The entry query can build on: the last valid one of the same order and
// mode whose text is a prefix of query (letter case ignored); -1 for none.
int prefix_entry(const SearchCache &cache, std::string_view query, unsigned order, uint16_t mode) {
    for (int e = cache.validQueries - 1; e >= 0; --e) {
        const CachedQuery &q = cache.queries[e];
        std::string_view text = view(q.text);
        if (q.order != order || q.mode != mode || text.empty() || text.size() > query.size())
            continue;
        if (casecmp(query.substr(0, text.size()), text) == 0) return e;
    }
    return -1;
}

// One search's walk: it calls the caller back (when there is a callback)
// from match index start on, until the callback says stop, and counts every
// match.
struct Walk {
    DirectoryBlock *base;
    const char *text;
    unsigned start;
    void *user1, *user2;
    PerdirMatchFn callback;
    unsigned matches = 0;
    bool wanted;

    Walk(DirectoryBlock *b, const char *t, unsigned s, void *u1, void *u2, PerdirMatchFn cb)
        : base(b), text(t ? t : ""), start(s), user1(u1), user2(u2), callback(cb), wanted(true) {}

    void hit(unsigned slot, const uint8_t (&len)[4]) {
        if (callback && wanted && matches >= start) {
            PerdirRecord contact;
            copy_out(base->slots[slot], &contact);
            wanted = callback(text, static_cast<int>(matches), &contact, len[0], len[1], len[2],
                              len[3], user1, user2) != 0;
        }
        ++matches;
    }
};

int walk_all(Walk &walk, unsigned list) {
    unsigned count = sorted_count(walk.base, list);
    uint8_t none[4] = {};
    for (unsigned pos = walk.start; pos < count && walk.wanted; ++pos) {
        uint16_t slot = sorted_slot(walk.base, list, pos);
        if (slot == kNone) continue;
        walk.matches = pos;
        walk.hit(slot, none);
    }
    return static_cast<int>(count);
}

int replay(Walk &walk, const SearchCache &cache, const CachedQuery &q) {
    for (unsigned i = walk.start; i < q.hitCount && walk.wanted; ++i) {
        const SearchHit &h = cache.hits[q.firstHit + i];
        walk.matches = i;
        if (contact_at(walk.base, h.slot)) walk.hit(h.slot, h.matched);
    }
    return q.hitCount;
}

}  // namespace

unsigned perdir_perdictive_str_cmp(const DirectoryBlock *base, std::string_view query,
                                   std::string_view field) {
    if (field.size() < query.size()) return 0;
    const char *chart = base->keypad.key;
    size_t i = 0, j = 0;
    while (j < query.size() && i < field.size()) {
        char q = chart[static_cast<unsigned char>(query[j])];
        char f = chart[static_cast<unsigned char>(field[i])];
        if (q == f) {
            ++i;
            ++j;
        } else if (letter_key(q) && !letter_key(f)) {
            ++i;  // a space, punctuation or a character on no letter key
        } else {
            break;
        }
    }
    return j == query.size() ? static_cast<unsigned>(i) : 0;
}

int perdir_multi_fields_match(const DirectoryBlock *base, std::string_view query, int mode,
                              unsigned slot, uint8_t (&lengths)[4]) {
    memset(lengths, 0, sizeof lengths);
    if (slot >= PERDIR_SLOTS) return 0;
    const PerdirRecord &c = base->slots[slot];
    const std::string_view fields[4] = {view(c.firstName), view(c.lastName), view(c.nickname),
                                        view(c.company)};
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        unsigned n = mode == PERDIR_SEARCH_TEXT ? text_match(query, fields[k])
                                                : perdir_perdictive_str_cmp(base, query, fields[k]);
        lengths[k] = static_cast<uint8_t>(n);
        any |= n > 0;
    }
    return any;
}

int search_multi_fields(DirectoryBlock *base, const char *text, int mode, int order, int start,
                        void *user1, void *user2, PerdirMatchFn callback) {
    unsigned list = order == 1 ? 1 : 0;
    Walk walk(base, text, start > 0 ? static_cast<unsigned>(start) : 0, user1, user2, callback);
    std::string_view query = view(text);
    if (query.empty()) return walk_all(walk, list);

    SearchCache &cache = base->cache;
    check_cache(cache);
    uint16_t m = stored_mode(mode);
    int prefix = prefix_entry(cache, query, list, m);
    if (prefix >= 0 && view(cache.queries[prefix].text).size() == query.size())
        return replay(walk, cache, cache.queries[prefix]);

    // The entry to fill and where its hits go: after the prefix entry's,
    // or over the prefix entry's own when it is the last one there is.
    int fill = -1;
    unsigned first_hit = 0;
    if (query.size() <= PERDIR_QUERY_LEN) {
        if (prefix < 0) {
            fill = 0;
        } else if (prefix == PERDIR_CACHED_QUERIES - 1) {
            fill = prefix;
            first_hit = cache.queries[prefix].firstHit;
        } else {
            fill = prefix + 1;
            first_hit = cache.queries[prefix].firstHit + cache.queries[prefix].hitCount;
        }
    }
    unsigned next_hit = first_hit;
    bool filling = fill >= 0;
    // A cacheable query is walked to the end, so that its count is whole
    // even when the callback stopped early or the hit array ran full.
    auto test = [&](unsigned slot) {
        uint8_t len[4];
        if (!contact_at(base, slot) || !perdir_multi_fields_match(base, query, mode, slot, len))
            return;
        walk.hit(slot, len);
        if (!filling) return;
        if (next_hit == PERDIR_CACHED_HITS) {
            filling = false;  // no room: this query is not kept
            return;
        }
        cache.hits[next_hit].slot = slot;
        memcpy(cache.hits[next_hit].matched, len, sizeof len);
        ++next_hit;
    };
    auto going_on = [&] { return walk.wanted || fill >= 0; };
    if (prefix >= 0) {
        // Hits are read before any is written: filling the prefix entry
        // itself writes each kept hit at or before the one being read.
        const CachedQuery q = cache.queries[prefix];
        for (unsigned i = 0; i < q.hitCount && going_on(); ++i)
            test(cache.hits[q.firstHit + i].slot);
    } else {
        unsigned count = sorted_count(base, list);
        for (unsigned pos = 0; pos < count && going_on(); ++pos) {
            uint16_t slot = sorted_slot(base, list, pos);
            if (slot != kNone) test(slot);
        }
    }

    if (fill >= 0 && filling) {
        CachedQuery &q = cache.queries[fill];
        q.order = static_cast<uint16_t>(list);
        q.mode = m;
        q.firstHit = static_cast<uint16_t>(first_hit);
        q.hitCount = static_cast<uint16_t>(walk.matches);
        set_text(q.text, query);
        cache.validQueries = static_cast<uint16_t>(fill + 1);
    } else if (fill >= 0) {
        cache.validQueries = static_cast<uint16_t>(fill);
    }
    return static_cast<int>(walk.matches);
}

void update_keypad_chart(DirectoryBlock *base, const char *const keys[12]) {
    memset(&base->keypad, 0, sizeof base->keypad);
    for (int i = 0; keys && i < 12; ++i) {
        if (!keys[i]) continue;
        for (const char *p = keys[i]; *p; ++p)
            base->keypad.key[static_cast<unsigned char>(*p)] = gDir_Keypad_Char[i];
    }
    invalidate_search_cache(base);
}

}  // namespace l4619::directory
