// The HTTP POST bridge's time limit: a GUI that never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lib4619/gui/messaging.h"
#include "testbed/lib/gui_standin.h"
#include "testbed/lib/testbed.h"

TEST(HttpPost, NoReplyWithinTenSecondsGivesSevenAndRemovesTheFifo) {
    testbed::GuiStandin gui({{}, {}, {"silent"}});
    std::vector<char> reply(116214, 'Z');
    std::string t1 = "a", t2 = "b";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GUI_Handle_HTTP_Post("XML=x", t1.data(), t2.data(), reply.data()), 7);
    // The clock counts whole seconds: the wait is 9 to 10 of them.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(8500));
    EXPECT_EQ(gui.since(0, "POSTMSG").size(), 1u);
    EXPECT_FALSE(testbed::file_exists("/var/tmp/RESPMSG"));
    EXPECT_EQ(reply[0], 'Z');
}
