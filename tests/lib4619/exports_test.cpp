// The library's dynamic symbol table is its interface: exactly the listed
// names, and no link to the wireless library, which the programs bring.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::set<std::string> exported() {
    std::set<std::string> names;
    std::string out = run("nm -D --defined-only '" LIB4619_PATH "'");
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        if (nl == std::string::npos) nl = out.size();
        std::string line = out.substr(pos, nl - pos);
        pos = nl + 1;
        // "address type name"; version nodes (type A) are not symbols.
        size_t sp = line.rfind(' ');
        if (sp == std::string::npos || sp < 2) continue;
        char type = line[sp - 1];
        if (type == 'A') continue;
        names.insert(line.substr(sp + 1));
    }
    return names;
}

std::set<std::string> expected() {
    std::set<std::string> names;
    std::ifstream in(EXPORT_LIST);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        names.insert(line);
    }
    return names;
}

}  // namespace

TEST(Lib4619Exports, DynamicSymbolsAreExactlyTheListedNames) {
    auto have = exported();
    auto want = expected();
    for (const auto &name : want) EXPECT_TRUE(have.count(name)) << "not exported: " << name;
    for (const auto &name : have) EXPECT_TRUE(want.count(name)) << "exported but not listed: " << name;
}

TEST(Lib4619Exports, DoesNotLinkTheWirelessLibrary) {
    std::string dynamic = run("objdump -p '" LIB4619_PATH "'");
    ASSERT_NE(dynamic.find("SONAME"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libwlan"), std::string::npos) << dynamic;
}
