// Judging a list as it came out of its file, and mending it: what a cut
// write or a damaged line leaves behind, and what of it is kept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib4619/calls/calls_internal.h"

using namespace l4619::calls;

namespace {

using Slots = std::vector<int32_t>;
using ReadWell = bool[CID_MAX_ENTRIES];

// A whole list: the entries of chain in use and linked in that order, every
// other slot free and chained in slot order.
struct Loaded {
    // well[s] says whether the line of slot s could be read; the list itself holds what was read.
    // Cases damage either one without touching the other.
    CidList list{};
    ReadWell well = {};

    explicit Loaded(const Slots &chain) {
        memset(&list, 0, sizeof list);
        for (int32_t s = 0; s < CID_MAX_ENTRIES; ++s) {
            well[s] = true;
            list.entries[s].slotIndex = s;
            list.entries[s].next = CID_NO_ENTRY;
        }
        for (size_t i = 0; i < chain.size(); ++i) {
            CidEntry &e = list.entries[chain[i]];
            e.inUse = 1;
            e.line = 1;
            // The number carries the slot, so an entry can be recognised by its phone.
            snprintf(e.phone, sizeof e.phone, "555%d", chain[i]);
            e.next = i + 1 < chain.size() ? chain[i + 1] : CID_NO_ENTRY;
        }
        list.header.head = chain.empty() ? CID_NO_ENTRY : chain[0];
        // link points at the place where the next free slot number belongs: first the header's
        // freeHead, then the next field of the free slot before. For {5, 3, 7} this gives 0, 1, 2,
        // 4, 6, 8 and on to 98, whose next stays CID_NO_ENTRY. With no slot free, freeHead keeps
        // CID_NO_ENTRY.
        int32_t *link = &list.header.freeHead;
        *link = CID_NO_ENTRY;
        for (int32_t s = 0; s < CID_MAX_ENTRIES; ++s) {
            if (list.entries[s].inUse) continue;
            *link = s;
            link = &list.entries[s].next;
        }
        list.header.count = static_cast<uint8_t>(chain.size());
    }
    CidEntry &at(int32_t s) { return list.entries[s]; }
};

Slots chain_of(const CidList &list) {
    Slots out;
    // Returning true lets the walk go on to the next entry.
    walk_chain(list, list.header.head, [&](int32_t s) {
        out.push_back(s);
        return true;
    });
    return out;
}

}  // namespace

TEST(CallListRepair, AWholeListIsSound) {
    EXPECT_TRUE(Loaded({}).list.header.freeHead == 0);
    EXPECT_TRUE(chains_sound(Loaded({}).list, Loaded({}).well));
    Loaded three({5, 3, 7});
    EXPECT_TRUE(chains_sound(three.list, three.well));
    Slots all;
    // The order runs against the slot numbers, so a full list is judged by its links.
    for (int32_t s = 98; s >= 0; --s) all.push_back(s);
    Loaded full(all);
    EXPECT_EQ(full.list.header.freeHead, CID_NO_ENTRY);
    EXPECT_TRUE(chains_sound(full.list, full.well));
}

// The cases start from the chain 5, 3, 7 with slot 0 first in the free chain. Ending the chain at
// slot 3 leaves 7 in use but unreachable, 99 is one past the last slot, and linking slot 98 to 5
// runs the end of the free chain into the calls.
TEST(CallListRepair, DamageThatMakesAListUnsound) {
    struct Case {
        const char *what;
        std::function<void(Loaded &)> damage;
    } cases[] = {
        {"an entry line that did not read well", [](Loaded &l) { l.well[3] = false; }},
        {"a free line that did not read well", [](Loaded &l) { l.well[40] = false; }},
        {"a loop in the chain", [](Loaded &l) { l.at(7).next = 5; }},
        {"an entry of the chain marked free", [](Loaded &l) { l.at(3).inUse = 0; }},
        {"a free slot marked in use", [](Loaded &l) { l.at(0).inUse = 1; }},
        {"a slot in neither chain", [](Loaded &l) { l.at(3).next = CID_NO_ENTRY; }},
        {"a chain that ends in a stray index", [](Loaded &l) { l.at(7).next = 99; }},
        {"the head on a free slot", [](Loaded &l) { l.list.header.head = 0; }},
        {"both chains through one slot", [](Loaded &l) { l.at(98).next = 5; }},
    };
    for (const auto &c : cases) {
        Loaded l({5, 3, 7});
        c.damage(l);
        EXPECT_FALSE(chains_sound(l.list, l.well)) << c.what;
    }
}

// The cases start from the chain 5, 3, 7, 9. When slot 7 is lost, 9 goes too although its line
// reads well, because nothing leads to it any more. In the loop, starts at 5, 3 and 7 each reach
// three entries, and the order expected is the one from the header's head.
TEST(CallListRepair, SalvageKeepsTheLongestChainThatReadsWell) {
    struct Case {
        const char *what;
        std::function<void(Loaded &)> damage;
        Slots kept;
    } cases[] = {
        {"a damaged line costs the entries behind it",
         [](Loaded &l) { l.well[7] = false; },
         {5, 3}},
        {"the version line went out, the new entry's line did not",
         [](Loaded &l) {
             // The add took free slot 0: the header already names it.
             l.list.header.head = 0;
             // Slot 0 is still marked free, so the head leads nowhere and the chain has to be
             // found from slot 5, which nothing links to.
             l.list.header.freeHead = 1;
         },
         {5, 3, 7, 9}},
        {"the new entry's line went out, the version line did not",
         [](Loaded &l) {
             // The header still names 5, but the chain from slot 0 has five entries and includes
             // that one, so the new call is kept.
             l.at(0).inUse = 1;
             l.at(0).next = 5;
         },
         {0, 5, 3, 7, 9}},
        {"a loop is cut where it closes", [](Loaded &l) { l.at(7).next = 5; }, {5, 3, 7}},
        {"a lost head is found again",
         [](Loaded &l) { l.list.header.head = CID_NO_ENTRY; },
         {5, 3, 7, 9}},
        {"a head beyond the slots", [](Loaded &l) { l.list.header.head = 4000; }, {5, 3, 7, 9}},
        {"nothing reads well",
         [](Loaded &l) {
             for (bool &w : l.well) w = false;
         },
         {}},
    };
    for (const auto &c : cases) {
        Loaded l({5, 3, 7, 9});
        c.damage(l);
        // The list is mended in place and the number of entries kept comes back.
        int kept = salvage_list(l.list, l.well);
        EXPECT_EQ(kept, static_cast<int>(c.kept.size())) << c.what;
        EXPECT_EQ(chain_of(l.list), c.kept) << c.what;
        EXPECT_EQ(l.list.header.count, c.kept.size()) << c.what;
        // Every slot counts as read well here, so the check judges nothing but the links and marks
        // that the salvage left.
        ReadWell rewritten;
        for (bool &w : rewritten) w = true;
        EXPECT_TRUE(chains_sound(l.list, rewritten)) << c.what << ": mended whole";
        // Every slot not kept is free in the empty form, in slot order.
        int32_t expect_free = CID_NO_ENTRY;
        // Going down from the last slot, expect_free is always the lowest free slot above s. For
        // kept {5, 3}, slot 98 must end the chain, 6 must lead to 7, 4 to 6 and 2 to 4; what
        // remains at the end is 0, the expected freeHead.
        for (int32_t s = CID_MAX_INDEX; s >= 0; --s) {
            const CidEntry &e = l.list.entries[s];
            if (e.inUse) continue;
            EXPECT_EQ(e.next, expect_free) << c.what << " slot " << s;
            EXPECT_EQ(e.line, -1) << c.what << " slot " << s;
            EXPECT_EQ(e.cpValue400, -1) << c.what << " slot " << s;
            EXPECT_EQ(e.slotIndex, s) << c.what;
            EXPECT_EQ(e.phone[0], '\0') << c.what << " slot " << s;
            expect_free = s;
        }
        EXPECT_EQ(l.list.header.freeHead, expect_free) << c.what;
    }
}
