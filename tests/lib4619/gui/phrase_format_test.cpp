// Which translations may serve as print formats: exactly those whose
// conversions are the built-in English text's, so that no text in shared
// memory can make printf read or write what the caller did not pass.
#include "lib4619/gui/phrase_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib4619/gui/phrases.h"

using l4619::gui::builtin_phrase;
using l4619::gui::checked_format;
using l4619::gui::same_conversions;

TEST(PhraseFormat, ConversionsMustMatchOneForOne) {
    struct Case {
        const char *text, *reference;
        bool same;
    } cases[] = {
        {"%d Neue Anrufe", "%d New Missed Calls", true},
        {"Anrufe: %d", "%d New Missed Calls", true},  // moved, not reordered
        {"%d%% fertig", "%d done", true},             // "%%" reads nothing
        {"%-3d x %.2f", "%-3d y %.2f", true},
        {"no conversion", "none here", true},
        {"%s", "%d", false},
        {"%d %d", "%d", false},
        {"%d", "%d %c", false},
        {"%5d", "%d", false},     // a width changes what is written
        {"%ld", "%d", false},     // a length changes what is read
        {"%n", "%n", false},      // writes through an argument
        {"%1$d", "%1$d", false},  // positional
        {"%*d", "%*d", true},     // the width is one more plain argument
        {"100%", "100%", false},  // a '%' ending the text
        {"%y", "%y", false},      // no such conversion
        {"%d", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(same_conversions(c.text, c.reference), c.same) << c.text << " / " << c.reference;
}

TEST(PhraseFormat, EveryBuiltInTextServesAsItsOwnFormat) {
    for (size_t i = 0; guiPhrases[i].id != 0; ++i) {
        const char *text = guiPhrases[i].text;
        ASSERT_EQ(builtin_phrase(guiPhrases[i].id), text) << guiPhrases[i].id;
        if (strchr(text, '%')) {
            EXPECT_TRUE(same_conversions(text, text)) << guiPhrases[i].id << " " << text;
        }
    }
    EXPECT_EQ(builtin_phrase(1), nullptr);
    EXPECT_EQ(builtin_phrase(8005), nullptr);
    EXPECT_EQ(builtin_phrase(200), nullptr);  // a gap in the table
}

TEST(PhraseFormat, ATranslationThatDoesNotFitGivesWayToTheEnglishText) {
    EXPECT_STREQ(checked_format(671, "%d verpasste Anrufe"), "%d verpasste Anrufe");
    EXPECT_STREQ(checked_format(671, "%s%s%s%s%n"), "%d New Missed Calls");
    EXPECT_STREQ(checked_format(322, "%d Anruf%c"), "%d Anruf%c");
    EXPECT_STREQ(checked_format(322, "%d Anruf"), "%d New Missed Call%c");
    EXPECT_STREQ(checked_format(671, ""), "") << "a phrase not in the dictionary stays empty";
    // Without a built-in text only a text without conversions passes.
    EXPECT_STREQ(checked_format(200, "plain"), "plain");
    EXPECT_STREQ(checked_format(200, "%s"), "");
}
