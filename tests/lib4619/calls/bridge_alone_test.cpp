// The bridge with no peer up: no configuration store, no call-state block,
// nobody reading the FIFOs. Nothing fails loudly: the answer takes its
// default texts, nothing is dialled, and a send that finds no reader is
// logged and still reported as made, as the callers expect.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "lib4619/calls/call_processing.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/logged.h"

using testbed::Syslog;

TEST(BridgeAlone, TheAnswerTakesItsDefaultsWithoutTheSettings) {
    char buf[SIG3GUI_DEVICE_CAPS_LEN];
    int result = SIG3GUI_GetDeviceCaps(buf);
    std::string text(buf);
    EXPECT_EQ(result, static_cast<int>(text.size()));
    EXPECT_NE(text.find("<acceptLanguage>en</acceptLanguage><acceptCharset>utf-8,iso-8859-1;q=0.8"
                        "</acceptCharset>"),
              std::string::npos)
        << text;
}

TEST(BridgeAlone, WithoutTheCallStateBlockTheHandsetIsNotRegistered) {
    size_t mark = Syslog::mark();
    EXPECT_EQ(SK_sendDial("5551234", 1, 2, 0), 0);
    EXPECT_EQ(SK_sendDtmf("1", 1, 2), 0);
    EXPECT_EQ(SK_sendCallCmd(1, 1, 2), 0);
    Syslog::sync();
    EXPECT_TRUE(Syslog::matching(mark, "/var/tmp/skcpque").empty()) << "nothing was tried";
}

TEST(BridgeAlone, ASendWithoutAReaderIsLoggedAndCountsAsMade) {
    size_t mark = Syslog::mark();
    char event[] = "LINE2";
    EXPECT_EQ(SK_handleEvent(event, nullptr), 1);
    EXPECT_EQ(PostTspecResponse(1, 2), 1);
    EXPECT_TRUE(logged(mark, "open \"/var/tmp/skcpque\" err:No such file or directory\n", LOG_ERR));

    // The audio server's FIFO exists, but nobody holds it open.
    ASSERT_EQ(mkfifo("/var/tmp/audevque", 0600), 0);
    EXPECT_EQ(AUD_handleEvent_old("AUD_MUTE", 1, 2, 3), 1);
    EXPECT_TRUE(
        logged(mark, "open \"/var/tmp/audevque\" err:No such device or address\n", LOG_ERR));
    unlink("/var/tmp/audevque");

    // And no Java VM: the call state is logged, the bridge's failure too.
    SK_Notify_Call_State(1, 7, 0, 5, 0);
    EXPECT_TRUE(logged(mark,
                       "SK_Notify_Call_State: Send call-state 5 to Java with applId=7, errId=0\n",
                       LOG_DEBUG));
}
