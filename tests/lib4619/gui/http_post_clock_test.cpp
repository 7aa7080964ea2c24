// The HTTP POST bridge's time limit when the system clock entry fails: every
// reading is then 0, and the wait must still end.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "lib4619/gui/messaging.h"
#include "testbed/lib/devices.h"
#include "testbed/lib/gui_standin.h"
#include "testbed/lib/testbed.h"

using testbed::Devices;

TEST(HttpPost, AFailingClockStillEndsTheWait) {
    ASSERT_TRUE(Devices::loaded()) << "the device interposer is not preloaded";
    Devices::reset();
    Devices::fail("klox_tod", "ioctl.0x8001", EIO);
    testbed::GuiStandin gui({{}, {}, {"silent"}});
    // In a child, so that a wait without end fails the test rather than hang it.
    auto child = testbed::Child::fork([] {
        std::vector<char> reply(116214, 'Z');
        std::string t1 = "a", t2 = "b";
        return GUI_Handle_HTTP_Post("XML=x", t1.data(), t2.data(), reply.data());
    });
    EXPECT_EQ(child.wait(testbed::Duration(20000)), 7);
    EXPECT_EQ(gui.since(0, "POSTMSG").size(), 1u);
    EXPECT_FALSE(testbed::file_exists("/var/tmp/RESPMSG"));
    EXPECT_FALSE(Devices::calls("klox_tod").empty()) << "the clock was asked, and failed";
}
