// The library's dynamic symbol table is its interface: exactly the listed
// names, and no link to the wireless library, which the programs bring.
#include <gtest/gtest.h>

#include "tests/support/dynamic_symbols.h"

TEST(Lib4619Exports, DynamicSymbolsAreExactlyTheListedNames) {
    auto have = exports::defined(LIB4619_PATH);
    auto want = exports::listed(EXPORT_LIST);
    for (const auto &name : want) EXPECT_TRUE(have.count(name)) << "not exported: " << name;
    for (const auto &name : have)
        EXPECT_TRUE(want.count(name)) << "exported but not listed: " << name;
}

TEST(Lib4619Exports, DoesNotLinkTheWirelessLibrary) {
    std::string dynamic = exports::dynamic_section(LIB4619_PATH);
    ASSERT_NE(dynamic.find("SONAME"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libwlan"), std::string::npos) << dynamic;
}
