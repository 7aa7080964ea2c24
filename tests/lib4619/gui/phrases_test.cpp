// guiPhrases as the library exports it: the whole table, row by row, from the
// outside, through the dynamic symbol rather than the generator's own view.
#include "lib4619/gui/phrases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The end row, whose id is 0, is not counted, so the result is also that row's index.
size_t row_count() {
    size_t n = 0;
    while (guiPhrases[n].id != 0) ++n;
    return n;
}

// Walks the table from the start and returns null for an id that is not there. Id 0 gives null
// too, because the walk stops at the end row before comparing it.
const PhraseRecord *row(int32_t id) {
    for (size_t i = 0; guiPhrases[i].id != 0; ++i)
        if (guiPhrases[i].id == id) return &guiPhrases[i];
    return nullptr;
}

}  // namespace

TEST(GuiPhrases, HoldsEveryPhraseInAscendingOrderThenTheEndRow) {
    size_t n = row_count();
    // Fatal, because the lines below index n - 1, which would wrap around for an empty table.
    ASSERT_EQ(n, 1494u);
    EXPECT_STREQ(guiPhrases[n].text, "");
    EXPECT_EQ(guiPhrases[0].id, 2);
    EXPECT_STREQ(guiPhrases[0].text, "Acct");
    EXPECT_EQ(guiPhrases[n - 1].id, 8004);
    EXPECT_STREQ(guiPhrases[n - 1].text, "Downloading MIDlets...");

    // An id in the middle replaced by another that still fits the order would pass the row checks;
    // the sum notices it.
    long long sum = 0;
    size_t longest = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            EXPECT_GT(guiPhrases[i].id, guiPhrases[i - 1].id) << "row " << i;
        }
        // Fatal, since strlen below would read through the null.
        ASSERT_NE(guiPhrases[i].text, nullptr) << "row " << i;
        sum += guiPhrases[i].id;
        longest = std::max(longest, strlen(guiPhrases[i].text));
    }
    EXPECT_EQ(sum, 5473474);
    // 46 characters and their NUL take 47 of those 48 bytes.
    EXPECT_EQ(longest, 46u) << "every text fits a slot's 48-byte English field";
}

TEST(GuiPhrases, TextsStandByteForByte) {
    struct Case {
        int32_t id;
        std::string text;
    } cases[] = {
        {345, std::string("Press \x1f", 7) + " key to cancel..."},  // the one control byte
        {108, "&lt;&lt;"},                                          // entity text as written
        {123, "From "},                                             // trailing blank
        {489, " NO"},                                               // leading blank
        {7986, " "},                                                // a blank alone
        {5881, "LSC  authentication error"},                        // double blank
        {322, "%d New Missed Call%c"},
        {671, "%d New Missed Calls"},
        {171, "No Park Number Available"},
        {459, "Configuring IP"},
        {4992, "Too many matches. Please refine your search."},
    };
    for (const auto &c : cases) {
        const PhraseRecord *r = row(c.id);
        ASSERT_NE(r, nullptr) << c.id;
        EXPECT_EQ(std::string(r->text), c.text) << c.id;
    }
    // Counted over the whole table: with the 0x1f of phrase 345 found above, a total of 1 rules
    // out control bytes elsewhere. The cast keeps bytes from 0x80 up from comparing as negative
    // where char is signed.
    size_t with_control = 0;
    for (size_t i = 0; guiPhrases[i].id != 0; ++i)
        for (const char *p = guiPhrases[i].text; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x20) ++with_control;
    EXPECT_EQ(with_control, 1u);
}
