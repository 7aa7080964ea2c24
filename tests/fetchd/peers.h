// The peers of the daemon's transfer tests, one of each per test binary:
// the security daemon's stand-in and the GUI stand-in with the two phrases
// the daemon shows.
#pragma once

#include <memory>
#include <string>

#include "testbed/lib/gui_standin.h"
#include "testbed/lib/secd_standin.h"
#include "tests/fetchd/fetchd_test.h"

namespace fetchdtest {

inline constexpr int kSecure = 9, kNonSecure = 10, kNotFound = 11, kLookupFailed = 1;

inline testbed::SecdStandin &secd() {
    static std::unique_ptr<testbed::SecdStandin> s;
    if (!s) s = std::make_unique<testbed::SecdStandin>();
    return *s;
}

// How the stand-in classifies the two scripted servers.
inline void trust(int a, int b) {
    secd().command(std::string("server ") + kServerA + " " + std::to_string(a));
    secd().command(std::string("server ") + kServerB + " " + std::to_string(b));
}

inline testbed::GuiStandin &gui() {
    static std::unique_ptr<testbed::GuiStandin> g;
    if (!g)
        g = std::make_unique<testbed::GuiStandin>(testbed::GuiStandin::Options{
            .phrases = {{713, "TFTP Not Authorized: %s"}, {419, "TFTP Timeout"}}});
    return *g;
}

}  // namespace fetchdtest
