// What the event manager stand-in read from its FIFO, for tests of the
// library's class-64 announcements.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "lib4619/events/events.h"
#include "testbed/lib/evmgr_peer.h"

namespace announcements {

struct Event {
    int32_t cls = 0;
    std::vector<int32_t> words;  // the publisher's words and the flag last
    bool operator==(const Event &) const = default;
};

// How gtest shows an event: "class 64 {19, 2, 0}".
inline void PrintTo(const Event &e, std::ostream *os) {
    *os << "class " << e.cls << " {";
    for (size_t i = 0; i < e.words.size(); ++i) *os << (i ? ", " : "") << e.words[i];
    *os << "}";
}

inline std::vector<int32_t> parse_words(const std::string &text) {
    std::vector<int32_t> out;
    std::istringstream in(text);
    std::string w;
    while (std::getline(in, w, ','))
        if (!w.empty()) out.push_back(static_cast<int32_t>(strtol(w.c_str(), nullptr, 10)));
    return out;
}

// Every event published since mark, up to a fence of our own: the FIFO
// keeps order, so once the fence is journaled everything sent before it is.
// The fences are class-128 events, which the library never publishes; they
// are left out. mark moves past what was read.
inline std::vector<Event> until_fence(size_t &mark) {
    static int serial = 7000;
    int word = ++serial;
    int rc = sendEventToEvMgr(EVMGR_CLASS_LINKD, 1, &word, 0);
    if (rc != 0) return {{-1, {rc}}};
    if (!testbed::EvmgrJournal::wait_for(mark, "event", {{"words", std::to_string(word) + ",0"}}))
        return {{-2, {word}}};
    std::vector<Event> out;
    auto records = testbed::EvmgrJournal::all();
    for (; mark < records.size(); ++mark) {
        const auto &r = records[mark];
        if (r.kind != "event") continue;
        Event e{static_cast<int32_t>(r.num("class")), parse_words(r.get("words"))};
        if (e.cls != EVMGR_CLASS_LINKD) {
            out.push_back(std::move(e));
        } else if (e.words == std::vector<int32_t>{word, 0}) {
            ++mark;
            break;
        }
    }
    return out;
}

inline Event config(std::vector<int32_t> words) {
    words.push_back(0);  // the library's announcements carry flag 0
    return {EVMGR_CLASS_CONFIG, std::move(words)};
}

}  // namespace announcements
