// The checker: the invariants of the block, each walked from both sides (the
// records to the indexes and the indexes to the records). Hashes and the
// chains are followed here on their own, not through the library.
#include <set>
#include <sstream>

#include "tests/lib4619/directory/dir_fixture.h"

namespace dir_test {

namespace {

// Starts at 0 and takes each byte as h * 33 + c, wrapping at 32 bits: "AB" gives 65 * 33 + 66 =
// 2211. The bytes are read as unsigned char, since a signed one above 0x7F would be subtracted and
// give another bucket.
uint32_t hash_of(const std::string &text) {
    uint32_t h = 0;
    for (unsigned char c : text) h = h * 33u + c;
    return h;
}

// The records on a bucket's chain, or the reason it is not a chain.
bool chain(const uint16_t *buckets, const uint16_t *chains, unsigned records, unsigned bucket,
           std::vector<uint16_t> &out, std::ostream &err, const char *name) {
    // The caller passes the same vector for bucket after bucket, so the records of the last one
    // must go first.
    out.clear();
    std::set<uint16_t> seen;
    for (uint16_t r = buckets[bucket]; r != 0xFFFF; r = chains[r]) {
        // The range is tested before the loop's step reads chains[r], so a wild link is never
        // followed. A record met twice means the chain loops: with chains[1] == 1 the second visit
        // to 1 fails the insert.
        if (r >= records || !seen.insert(r).second) {
            err << name << " bucket " << bucket << " is no chain\n";
            return false;
        }
        out.push_back(r);
    }
    return true;
}

// Each record of the index is on the chain of its own key exactly when want
// says it belongs there; key(r) gives its hash.
template <typename Belongs, typename Key>
void check_hash(const uint16_t *buckets, const uint16_t *chains, unsigned records, const char *name,
                Belongs belongs, Key key, std::ostream &err) {
    std::vector<int> found(records, 0);
    std::vector<uint16_t> on;
    for (unsigned b = 0; b < PERDIR_HASH_BUCKETS; ++b) {
        // The records of a broken chain are not counted, so those that belong there are also
        // reported below as indexed 0 times.
        if (!chain(buckets, chains, records, b, on, err, name)) continue;
        for (uint16_t r : on) {
            ++found[r];
            // Belonging is tested first, so key(r) is asked only for records that have one. The
            // mask takes the low bits of the hash, which is a bucket number only while the bucket
            // count is a power of two.
            if (!belongs(r))
                err << name << ": " << r << " indexed but does not belong\n";
            else if ((key(r) & (PERDIR_HASH_BUCKETS - 1)) != b)
                err << name << ": " << r << " in bucket " << b << ", not its own\n";
        }
    }
    for (unsigned r = 0; r < records; ++r)
        if (belongs(r) && found[r] != 1)
            err << name << ": " << r << " indexed " << found[r] << " times\n";
}

}  // namespace

// Builds the sets of used, deleted and marked slots first, then holds each index against them.
// Faults are collected rather than stopping at the first, and an empty string means that none was
// found.
std::string check_indexes(DirectoryBlock *b) {
    std::ostringstream err;
    std::set<unsigned> used, deleted, marked;
    for (unsigned s = 0; s < PERDIR_SLOTS; ++s) {
        const PerdirRecord &c = b->slots[s];
        // A nonzero item id is what makes a slot a contact; the flags do not decide it.
        if (c.itemId != 0) used.insert(s);
        if (c.flags & PERDIR_FLAG_DELETED) {
            deleted.insert(s);
            if (c.itemId != 0) err << "slot " << s << " deleted with an item id\n";
        }
        if (c.flags & PERDIR_FLAG_MARKED) marked.insert(s);
    }
    if (b->markedCount != marked.size())
        err << "marked count " << b->markedCount << ", marked slots " << marked.size() << "\n";
    // The lowest mark need only be a lower bound: a value below the first marked slot passes, one
    // above it would hide a marked slot.
    for (unsigned s : marked)
        if (s < b->lowestMarked)
            err << "slot " << s << " marked below the lowest mark " << b->lowestMarked << "\n";

    // The free list holds every other slot once.
    std::set<unsigned> free;
    unsigned at = b->firstFree;
    while (at != 0xFFFF) {
        if (at >= PERDIR_SLOTS || !free.insert(at).second) {
            err << "free list is no list at " << at << "\n";
            break;
        }
        if (used.count(at) || deleted.count(at)) err << "slot " << at << " free and taken\n";
        at = b->slots[at].freeLink;
    }
    // The loop above reports slots that are both free and taken; this sum finds the opposite, a
    // slot that is on no list, not in use and not deleted, which makes the total fall short.
    if (free.size() + used.size() + deleted.size() != PERDIR_SLOTS)
        err << "free " << free.size() << " + used " << used.size() << " + deleted "
            << deleted.size() << " slots\n";

    auto in_use = [&](unsigned r) { return used.count(r) != 0; };
    check_hash(
        b->idBuckets, b->idChains, PERDIR_SLOTS, "item id", in_use,
        [&](unsigned r) { return b->slots[r].itemId; }, err);
    // A contact without a uid must be on no chain at all, and the same holds below for each empty
    // phone.
    check_hash(
        b->uidBuckets, b->uidChains, PERDIR_SLOTS, "uid",
        [&](unsigned r) { return in_use(r) && b->slots[r].uid[0] != '\0'; },
        [&](unsigned r) { return hash_of(text(b->slots[r].uid)); }, err);
    for (unsigned k = 0; k < PERDIR_PHONES; ++k)
        check_hash(
            b->phoneBuckets[k], b->phoneChains[k], PERDIR_SLOTS, "phone",
            [&](unsigned r) { return in_use(r) && b->slots[r].phone[k][0] != '\0'; },
            [&](unsigned r) { return hash_of(text(b->slots[r].phone[k])); }, err);

    // Both sorted lists hold every contact once, in their order.
    for (unsigned list = 0; list < 2; ++list) {
        unsigned n = b->sortedCount[list];
        if (n != used.size()) err << "sorted list " << list << " holds " << n << "\n";
        // A longer count would take the loop past the end of the sorted array.
        if (n > PERDIR_SLOTS) continue;
        std::set<unsigned> listed;
        // List 0 is in first-name order, list 1 in last-name order. Only a result above 0 is
        // reported, so contacts that compare equal may stand either way round.
        IndexCompareFn cmp = list ? perdir_compare_lastfirst_name : perdir_compare_firstlast_name;
        for (unsigned i = 0; i < n; ++i) {
            uint16_t s = b->sorted[list][i];
            if (!in_use(s) || !listed.insert(s).second)
                err << "sorted list " << list << " position " << i << ": slot " << s << "\n";
            else if (i > 0 && cmp(&b->slots[b->sorted[list][i - 1]], s, 0, b) > 0)
                err << "sorted list " << list << " out of order at " << i << "\n";
        }
    }

    // Speed dials: the table, the contacts' bytes, the order list and the
    // index agree; speed dial 1 is bound to no contact.
    std::set<unsigned> bound;
    for (unsigned n = 1; n < SPDDIAL_SLOTS; ++n) {
        const SpeedDialSlot &e = b->spddial[n];
        // Slot number 0 marks an unbound entry; a bound one must repeat its own index.
        if (e.slot == 0) continue;
        if (e.slot != n) {
            err << "speed dial " << n << " holds slot number " << e.slot << "\n";
            continue;
        }
        bound.insert(n);
        // Speed dial 1 still counts as bound, so the order list and the index must hold it, but it
        // has no owner to look for.
        if (n == 1) {
            if (e.itemId != 0) err << "speed dial 1 bound to " << e.itemId << "\n";
            continue;
        }
        unsigned owner = PERDIR_SLOTS;
        for (unsigned s : used)
            if (b->slots[s].itemId == e.itemId) owner = s;
        // The phone is range-checked before it indexes the owner's four speed-dial bytes.
        if (owner == PERDIR_SLOTS || e.phone >= 4 || b->slots[owner].spddial[e.phone] != n)
            err << "speed dial " << n << " bound to no contact's phone\n";
    }
    for (unsigned s : used)
        for (unsigned k = 0; k < 4; ++k) {
            // The other direction: a nonzero byte in a contact must lead to a bound entry that
            // names this contact and this phone.
            unsigned n = b->slots[s].spddial[k];
            if (n && (!bound.count(n) || b->spddial[n].itemId != b->slots[s].itemId ||
                      b->spddial[n].phone != k))
                err << "slot " << s << " phone " << k << " names speed dial " << n << "\n";
        }
    std::vector<unsigned> order(b->spddialOrder,
                                b->spddialOrder + std::min<unsigned>(b->spddialOrderCount, 128));
    // The set iterates in ascending order, so the order list must be ascending too, without gaps
    // or repeats.
    if (order != std::vector<unsigned>(bound.begin(), bound.end()))
        err << "speed-dial order list does not hold the bound numbers in order\n";
    // The count stands one above the number of bound entries: with 1 and 5 bound it must be 3.
    if (b->spddialReady && b->spddialCount != 1 + bound.size())
        err << "speed-dial count " << b->spddialCount << " for " << bound.size() << " bound\n";
    // The key joins contact and phone: item id 3 with phone 1 gives 3 + 128 = 131.
    check_hash(
        b->spddialBuckets, b->spddialChains, SPDDIAL_SLOTS, "speed-dial",
        [&](unsigned n) { return bound.count(n) != 0; },
        [&](unsigned n) { return b->spddial[n].itemId + 128u * b->spddial[n].phone; }, err);
    return err.str();
}

}  // namespace dir_test
