// The text conversion's tests share one GUI stand-in: it holds the language
// byte and the phrase dictionary that names are resolved through.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/text_convert.h"
#include "testbed/lib/gui_standin.h"

namespace texttest {

constexpr const char *kGraphics = "/usr/share/graphics/";

// Languages by their codes.
enum : unsigned { kLatin1, kShiftJis, k8859_2, kWin1251, kWin1253, kGb2312, kBig5, kKsc5601 };

inline std::string utf8_of(unsigned language, unsigned code) {
    char dst[4];
    memset(dst, 'X', sizeof dst);
    char *end = ConvertChar2UTF8(language, code, dst);
    EXPECT_EQ(*end, '\0');
    EXPECT_LE(end - dst, 3);
    return std::string(dst, static_cast<size_t>(end - dst));
}

// Sets the GUI block's language and loads its table, as a process does when
// its language changes.
inline void use_language(unsigned language) {
    ASSERT_EQ(GUI_setLanguage(static_cast<int>(language)), 0);
    ASSERT_EQ(GUI_InitEncodingTbl(language), 1) << "language " << language;
}

class TextTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testbed::in_sandbox());
        testbed::GuiStandin::Options o;
        o.phrases = {{5, "Five"}, {105, "Hundred and five"}, {7, "Seven"}, {99, "Ninety-nine"}};
        o.localized = {{5, "F\xC3\xBCnf"}, {7, "\xE4\xB8\x83"}};
        gui_ = std::make_unique<testbed::GuiStandin>(o);
    }
    static void TearDownTestSuite() { gui_.reset(); }
    void TearDown() override { use_language(kLatin1); }

    static inline std::unique_ptr<testbed::GuiStandin> gui_;
};

}  // namespace texttest
