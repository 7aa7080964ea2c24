// Searches and look-ups: the keypad (predictive) and text search over the
// four name fields with its result cache, the two sorted orders, and the
// look-ups by name and phone number.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/lib4619/directory/dir_fixture.h"

using namespace dir_test;

namespace {

// What a search's callback saw, one row per call: "index name lengths".
struct Seen {
    std::vector<std::string> rows;
    int stop_after = -1;  // answer 0 at this call (-1: never)
};

// The label of a row is the first name field that is not empty, so a contact with a company alone,
// such as Cobalt, still shows up by name.
std::string name_of(const PerdirRecord &c) {
    for (const char *f : {c.firstName, c.lastName, c.nickname, c.company})
        if (*f) return f;
    return "";
}

int on_match(const char *, int index, const PerdirRecord *c, int first, int last, int nick,
             int company, void *user1, void *) {
    auto *seen = static_cast<Seen *>(user1);
    char row[160];
    // The four matched lengths stand side by side in the order first, last, nickname, company: "0
    // Bob 3000" is match 0 with three letters of the first name. Expected rows written by hand
    // therefore keep to lengths of one digit.
    snprintf(row, sizeof row, "%d %s %d%d%d%d", index, name_of(*c).c_str(), first, last, nick,
             company);
    seen->rows.push_back(row);
    // Answers 1 to go on and 0 to stop. With stop_after 2 the second row gives 2 != 2, which is 0;
    // at -1 the size never equals it.
    return static_cast<int>(seen->rows.size()) != seen->stop_after;
}

struct Result {
    int count;
    std::vector<std::string> rows;
    // Compares the count as well as the rows, since the count also covers matches that start or an
    // early stop kept from the callback.
    bool operator==(const Result &o) const { return count == o.count && rows == o.rows; }
};

Result search(const char *text, int mode, int order = 0, int start = 0, int stop_after = -1) {
    Seen seen;
    seen.stop_after = stop_after;
    int n = perdir_search_multi_fields(text, mode, order, start, &seen, nullptr, on_match);
    return {n, seen.rows};
}

// Copies the texts into strings at once, so a caller may pass the c_str() of a temporary.
std::vector<std::string> rows(std::initializer_list<const char *> r) {
    return std::vector<std::string>(r.begin(), r.end());
}

class Search : public testing::Test {
  protected:
    // The contacts take slots 0 to 4 and ids 1 to 5 in the order listed; tests below rely on this
    // when they change slots[2] (Will Smith) or id 1 (Bob).
    void SetUp() override {
        fresh_block();
        handset_keypad();
        for (const Contact &c :
             {Contact{"Bob", "Marley"}, Contact{"J. Lo"}, Contact{"Will", "Smith"},
              Contact{"Donny", "Osmond", "Dee"}, Contact{"", "", "", "Cobalt"}})
            ASSERT_NE(add(c), 0u);
    }
};

// On the keypad B, O, B and C, O, B are both 2, 6, 2. In "J. Lo" the dot and the space need no key
// but count in the matched length, so 556 gives 5. 56 finds nothing, as the second word is not the
// start of a name. Skipping a match leaves the numbering alone: Bob remains match 1.
TEST_F(Search, KeySequencesMatchEachNameFromItsStart) {
    EXPECT_EQ(search("262", PERDIR_SEARCH_KEYPAD).rows, rows({"0 Bob 3000", "1 Cobalt 0003"}));
    EXPECT_EQ(search("26", PERDIR_SEARCH_KEYPAD).rows, rows({"0 Bob 2000", "1 Cobalt 0002"}));
    EXPECT_EQ(search("76", PERDIR_SEARCH_KEYPAD).rows, rows({"0 Will 0200"}));
    EXPECT_EQ(search("556", PERDIR_SEARCH_KEYPAD).rows, rows({"0 J. Lo 5000"}));
    EXPECT_EQ(search("56", PERDIR_SEARCH_KEYPAD).count, 0);
    // In last-name order, with the first match skipped.
    EXPECT_EQ(search("26", PERDIR_SEARCH_KEYPAD, 1, 1).rows, rows({"1 Bob 2000"}));
    // Any mode other than 0 is the keypad.
    EXPECT_EQ(search("262", 7).count, 2);
}

TEST_F(Search, TextIsAPrefixOfANameLetterCaseIgnored) {
    EXPECT_EQ(search("sm", PERDIR_SEARCH_TEXT).rows, rows({"0 Will 0200"}));
    EXPECT_EQ(search("SM", PERDIR_SEARCH_TEXT).count, 1) << "not Osmond";
    EXPECT_EQ(search("do", PERDIR_SEARCH_TEXT).rows, rows({"0 Donny 2000"}));
    EXPECT_EQ(search("DE", PERDIR_SEARCH_TEXT).rows, rows({"0 Donny 0020"}));
    EXPECT_EQ(search("cob", PERDIR_SEARCH_TEXT).rows, rows({"0 Cobalt 0003"}));
    EXPECT_EQ(search("j. l", PERDIR_SEARCH_TEXT).rows, rows({"0 J. Lo 4000"}));
    // An empty text gives every contact, from the start position on.
    Result all = search("", PERDIR_SEARCH_TEXT, 0, 3);
    EXPECT_EQ(all.count, 5);
    EXPECT_EQ(all.rows, rows({"3 J. Lo 0000", "4 Will 0000"}));
    // A null text acts as an empty one and a start below 0 as 0. The order 5 is accepted here,
    // unlike in perdir_get_sorted_item(), which answers 0 for an unknown order.
    EXPECT_EQ(perdir_search_multi_fields(nullptr, 0, 5, -2, nullptr, nullptr, nullptr), 5);
    EXPECT_EQ(search("", 0, 0, 0, 2).rows.size(), 2u) << "the callback stops the walk";
}

TEST_F(Search, GrowingQueriesAreCachedAndAnExactOneAnsweredFromTheCache) {
    EXPECT_EQ(search("s", 0).count, 1);
    EXPECT_EQ(search("sm", 0).count, 1);
    EXPECT_EQ(search("smi", 0).count, 1);
    // A reference into the shared block, not a copy, so each check below sees the cache as the
    // last call left it.
    const SearchCache &cache = raw()->cache;
    ASSERT_EQ(cache.validQueries, 3);
    EXPECT_STREQ(cache.queries[2].text, "smi");

    // Changed behind the cache's back, the directory no longer holds a
    // "sm": an exact hit answers from the cache alone.
    memcpy(raw()->slots[2].lastName, "Xm", 2);
    EXPECT_EQ(search("SM", 0).rows, rows({"0 Will 0200"}));
    EXPECT_EQ(cache.validQueries, 3) << "an exact hit leaves the cache as it was";
    // Put back before the next search, which no longer answers from the cache and must find Smith
    // in the directory again.
    memcpy(raw()->slots[2].lastName, "Sm", 2);

    // Another order or mode is another query; a shorter one builds anew.
    EXPECT_EQ(search("sm", 0, 1).count, 1);
    EXPECT_EQ(cache.validQueries, 1);

    search("s", 0);
    search("sm", 0);
    ASSERT_EQ(perdir_update_im_addr(1, "im"), 1);
    EXPECT_EQ(cache.validQueries, 2) << "an e-mail or IM change keeps the cache";
    ASSERT_NE(add({"Smythe"}), 0u);
    EXPECT_EQ(cache.validQueries, 0) << "a contact change empties it";
    // Finds Smith and Smythe, and also fills the cache again; without that, the check after the
    // new keypad chart would pass on a cache that was already empty.
    EXPECT_EQ(search("sm", 0).count, 2);
    const char *keys[12] = {};
    ASSERT_EQ(gDir_update_keypad_chart(keys), 0);
    EXPECT_EQ(cache.validQueries, 0) << "and so does a new keypad chart";
}

// Runs random edits and queries, and answers each query twice: once with the cache as it stands
// and once with it emptied. The fixed seed lets a failing round be repeated.
TEST(SearchCache, EveryResultEqualsAFreshSearch) {
    fresh_block();
    handset_keypad();
    std::mt19937 rng(4619);
    auto pick = [&](const char *chars) { return chars[rng() % strlen(chars)]; };
    auto name = [&] {
        std::string s;
        int n = 1 + rng() % 6;
        // The letters are few, so that many names share a beginning, and a lone \xC3 puts
        // incomplete UTF-8 into some of them.
        for (int i = 0; i < n; ++i) s += pick("aAbBcCmMnNsS .\xC3");
        return s;
    };
    std::vector<uint32_t> ids;
    for (int i = 0; i < 120; ++i) ids.push_back(add({name(), name(), rng() % 3 ? "" : name()}));

    std::string query;
    int mode = 0, order = 0;
    for (int round = 0; round < 3000; ++round) {
        // Of 20 values, 12 lengthen the query, 3 shorten it, and one each switches the mode,
        // renames a contact, or deletes one and adds another. The last two change nothing, which
        // repeats the query as an exact hit. At 70 characters a lengthening turns into a
        // shortening.
        int what = rng() % 20;
        if (what < 12 && query.size() < 70) {
            query += mode ? pick("2345678") : pick("abcmnsABCMNS .");
        } else if (what < 15 && !query.empty()) {
            query.pop_back();
        } else if (what == 15) {
            mode = !mode;
            order = rng() % 2;
            query.clear();
        } else if (what == 16) {
            // Deleted ids stay in the list, so this call and the delete below may name a contact
            // that is gone; their results are not checked.
            perdir_update_personal_name(ids[rng() % ids.size()], name().c_str(), name().c_str(), "",
                                        "");
        } else if (what == 17) {
            perdir_delete_entry(ids[rng() % ids.size()]);
            ids.push_back(add({name(), name()}));
        }
        int start = rng() % 4 ? 0 : rng() % 10;
        int stop = rng() % 3 ? -1 : 1 + rng() % 5;
        Result cached = search(query.c_str(), mode, order, start, stop);
        // The cache is set aside and put back around the fresh search. Otherwise each round would
        // start from the single query the fresh search leaves behind, and long chains of growing
        // queries would go untested.
        SearchCache saved = raw()->cache;
        raw()->cache.validQueries = 0;
        Result fresh = search(query.c_str(), mode, order, start, stop);
        raw()->cache = saved;
        ASSERT_EQ(cached, fresh) << "round " << round << ", mode " << mode << ", \"" << query
                                 << "\" from " << start;
    }
}

TEST(SearchCache, AFullHitArrayStillGivesEveryMatch) {
    fresh_block();
    // Twelve letters before the number make all 200 names match every query of one to ten letters.
    for (int i = 0; i < 200; ++i) ASSERT_NE(add({std::string(12, 'a') + std::to_string(i)}), 0u);
    std::string query;
    for (int n = 1; n <= 10; ++n) {
        query += 'a';
        Result r = search(query.c_str(), 0);
        EXPECT_EQ(r.count, 200) << query;
        EXPECT_EQ(r.rows.size(), 200u) << query;
    }
    // Five queries of 200 hits fill 1000 of the 1024: later ones are not kept.
    EXPECT_EQ(raw()->cache.validQueries, 5);
    // Nine letters were not kept in the cache and three were; both must give the full count.
    EXPECT_EQ(search("aaaaaaaaa", 0).count, 200);
    EXPECT_EQ(search("aaa", 0).count, 200);
}

TEST(SortedOrders, BothOrdersWalkInOrderWithNonAsciiNames) {
    fresh_block();
    for (const Contact &c :
         {Contact{"\xC3\xA9mile", "Zola"}, Contact{"Zo\xC3\xAB", "Adams"}, Contact{"zed"},
          Contact{"",
                  "\xC3\x85"
                  "berg"},
          Contact{"", "", "", "ACME"}, Contact{"Bob", "Zola"}, Contact{"bob", "adams"}})
        ASSERT_NE(add(c), 0u);
    // Each row joins first name, last name and company, so the contact that has a company alone
    // can be told apart.
    auto walk = [](int order) {
        std::vector<std::string> names;
        int count = perdir_get_count_sorted_item(order);
        for (int pos = 0; pos < count; ++pos) {
            PerdirRecord r;
            EXPECT_NE(perdir_get_sorted_item(pos, order, &r), 0u);
            names.push_back(std::string(r.firstName) + "/" + r.lastName + r.company);
        }
        return names;
    };
    // Bytes above 0x7F sort after every ASCII letter, whatever its case.
    EXPECT_EQ(walk(0), rows({"/ACME", "bob/adams", "Bob/Zola", "zed/", "Zo\xC3\xAB/Adams",
                             "/\xC3\x85"
                             "berg",
                             "\xC3\xA9mile/Zola"}));
    // A contact without a last name is placed by the name it does have: ACME comes before adams,
    // and zed falls between Adams and Zola. Åberg follows émile here because émile is placed by
    // Zola, which begins with an ASCII letter.
    EXPECT_EQ(walk(1), rows({"/ACME", "bob/adams", "Zo\xC3\xAB/Adams", "zed/", "Bob/Zola",
                             "\xC3\xA9mile/Zola",
                             "/\xC3\x85"
                             "berg"}));
    PerdirRecord r;
    // Filled with a byte other than zero, so that the zero found afterwards must come from the
    // call. Position 7 is one past the last of the seven contacts.
    memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(perdir_get_sorted_item(7, 0, &r), 0u);
    EXPECT_EQ(r.firstName[0], 0) << "dst zeroed";
    EXPECT_EQ(perdir_get_sorted_item(-1, 0, &r), 0u);
    EXPECT_EQ(perdir_get_sorted_item(0, 2, &r), 0u);
    EXPECT_EQ(perdir_get_sorted_item(0, 0, nullptr), 0u);
    EXPECT_EQ(perdir_get_count_sorted_item(2), 0);
    EXPECT_EQ(check_indexes(raw()), "");
}

// The row also holds the first name of the key, which shows that the callback is handed the names
// searched for beside the contact found.
int on_name(const PerdirRecord *key, int position, const PerdirRecord *c, void *user1, void *) {
    auto *seen = static_cast<Seen *>(user1);
    seen->rows.push_back(std::to_string(position) + " " + c->firstName + " " + c->lastName + " " +
                         std::to_string(c->itemId) + " key " + key->firstName);
    return static_cast<int>(seen->rows.size()) != seen->stop_after;
}

TEST(Lookups, ByNameByPhoneAndTheNameSearch) {
    fresh_block();
    uint32_t first = add({"Ann", "Lee", "", "", {"5550100"}});
    uint32_t second = add({"ANN", "lee", "", "", {"5550100"}});
    uint32_t kit = add({"Kit", "", "Kitty", "ACME"});
    PerdirRecord r;
    memset(&r, 0xAB, sizeof r);

    // The later one comes first in the order, so the earlier is the last equal.
    EXPECT_EQ(perdir_get_sorted_item(0, 0, &r), second);
    EXPECT_EQ(perdir_get_info_by_name("ann", "LEE", nullptr, nullptr, &r), first);
    EXPECT_STREQ(r.firstName, "Ann");
    EXPECT_EQ(perdir_get_info_by_name(nullptr, nullptr, "Kitty", nullptr, &r), 0u)
        << "a nickname alone is no name to look up";
    EXPECT_EQ(r.firstName[0], 0);
    EXPECT_EQ(perdir_get_info_by_name("Kit", "", "", "", &r), kit);
    EXPECT_EQ(perdir_get_info_by_name(nullptr, nullptr, nullptr, nullptr, nullptr), 0u);

    EXPECT_EQ(perdir_get_info_by_phone(0, "5550100", &r), second) << "the one indexed last";
    EXPECT_EQ(perdir_get_info_by_phone(1, "5550100", &r), 0u);
    // A contact has phones 0 to 3, so 4 is out of range and finds nothing.
    EXPECT_EQ(perdir_get_info_by_phone(4, "5550100", &r), 0u);
    EXPECT_EQ(perdir_get_info_by_phone(0, "", &r), 0u);
    EXPECT_EQ(perdir_get_info_by_phone(0, "5550100", nullptr), 0u);
    EXPECT_EQ(perdir_get_info_by_item_id(0, &r), 0);
    EXPECT_EQ(perdir_get_info_by_item_id(kit, nullptr), 0);

    Seen seen;
    perdir_search_by_names("ann", nullptr, "", nullptr, 0, &seen, nullptr, on_name);
    EXPECT_EQ(seen.rows, rows({("0 ANN lee " + std::to_string(second) + " key ann").c_str(),
                               ("1 Ann Lee " + std::to_string(first) + " key ann").c_str()}));
    seen = Seen{};
    // Two contacts have the last name Lee; the callback answers 0 at the first and the second is
    // not reported.
    seen.stop_after = 1;
    perdir_search_by_names(nullptr, "Lee", nullptr, nullptr, 1, &seen, nullptr, on_name);
    EXPECT_EQ(seen.rows.size(), 1u);
    seen = Seen{};
    perdir_search_by_names("kit", nullptr, nullptr, "acme", 0, &seen, nullptr, on_name);
    EXPECT_EQ(seen.rows.size(), 1u);
    // An unknown order and a missing callback are both let pass without a report, so the one row
    // from the search before is still the only one.
    perdir_search_by_names("kit", nullptr, nullptr, nullptr, 2, &seen, nullptr, on_name);
    perdir_search_by_names("kit", nullptr, nullptr, nullptr, 0, &seen, nullptr, nullptr);
    EXPECT_EQ(seen.rows.size(), 1u);

    PerdirRecord dup;
    // perdir_find_duplicate_name() works on a block its caller already holds; it is held to the
    // end of the test.
    HeldDirectory block;
    EXPECT_EQ(perdir_find_duplicate_name(block.get(), "ann", "LEE", nullptr, nullptr, &dup), 1);
    EXPECT_EQ(dup.itemId, second);
    EXPECT_EQ(perdir_find_duplicate_name(block.get(), nullptr, nullptr, "kitty", nullptr, &dup), 0)
        << "Kit has a first name: the names decide, not the nickname";
    // Empty names are no name at all, so they match no contact.
    EXPECT_EQ(perdir_find_duplicate_name(block.get(), "", "", "", "", &dup), 0);
}

}  // namespace
