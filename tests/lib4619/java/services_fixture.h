// Phone services entries written into the configuration manager stand-in's
// store, for the tests of MIDlet suites and their launching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/lib4619/config/standin.h"

namespace suitetest {

constexpr size_t kEntries = 12;  // the entries' offset in the services record
constexpr size_t kEntrySize = 1308;

inline std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct Suite {
    int32_t category;
    std::string name;
    std::string id;
    std::string version = "";  // empty: never installed
    std::string display = "";  // the display name
};

// The download URL a suite's entry carries.
inline std::string url_of(const Suite &s) {
    return "http://192.0.2.30/" + s.name + ".jad";
}

// Entries 0.. as given, count of them in use, the rest of the record zero.
inline void write_services(const std::vector<Suite> &suites, int count) {
    auto &store = cfgtest::standin();
    store.set("services 0 fill 0 41868");
    store.set("services 8 i32 " + std::to_string(count));
    for (size_t i = 0; i < suites.size(); ++i) {
        size_t base = kEntries + i * kEntrySize;
        auto field = [&](size_t offset, const std::string &kind_value) {
            store.set("services " + std::to_string(base + offset) + " " + kind_value);
        };
        field(4, "i32 " + std::to_string(suites[i].category));
        field(8, "text " + quoted(suites[i].display));
        field(263, "text " + quoted(suites[i].name));
        field(518, "text " + quoted(url_of(suites[i])));
        field(1028, "text " + quoted(suites[i].version));
        field(1053, "text " + quoted(suites[i].id));
    }
}

}  // namespace suitetest
