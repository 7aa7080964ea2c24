// The library's dynamic symbol table is its interface: exactly the listed
// names (none of the crypto kit layer's or OpenSSL's), and it links the phone
// services library and the wireless library as the handset's processes
// that load it expect.
#include <gtest/gtest.h>

#include "tests/support/dynamic_symbols.h"

TEST(CertstoreExports, DynamicSymbolsAreExactlyTheListedNames) {
    auto have = exports::defined(LIBCERTSTORE_PATH);
    auto want = exports::listed(EXPORT_LIST);
    for (const auto &name : want) EXPECT_TRUE(have.count(name)) << "not exported: " << name;
    for (const auto &name : have)
        EXPECT_TRUE(want.count(name)) << "exported but not listed: " << name;
}

TEST(CertstoreExports, LinksThePhoneServicesAndWirelessLibraries) {
    std::string dynamic = exports::dynamic_section(LIBCERTSTORE_PATH);
    EXPECT_NE(dynamic.find("NEEDED               lib4619.so"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("NEEDED               libwlan.so"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("SONAME               libcertstore.so"), std::string::npos) << dynamic;
}
