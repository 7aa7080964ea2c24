// What the bridge answers and passes to the handset's applications: the
// device-capabilities answer for XML applications, with the UI settings'
// language and character set, and call states for the Java VM.
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib4619/calls/call_processing.h"
#include "tests/lib4619/calls/bridge_fixture.h"

using namespace cpbridge;
using jvmtest::padded;

namespace {

using DeviceCaps = BridgeTest;
using CallStates = BridgeTest;

// The full expected text with only language and character set left open, so that a change anywhere
// in the fixed part fails as well. utf-8 comes first without a weight, and the character set from
// the settings follows at 0.8.
std::string caps(const std::string &language, const std::string &charset) {
    return "<getDeviceCapsResponse><physical><modelNumber>HX-4619W</modelNumber><display "
           "width=\"176\" height=\"220\" bitDepth=\"16\" isColor=\"true\"/></physical><services "
           "sdkVersion=\"8.0.1\"><browser><accept>x-VeltoIPPhone/*,text/*,image/png,*/*</"
           "accept><acceptLanguage>" +
           language + "</acceptLanguage><acceptCharset>utf-8," + charset +
           ";q=0.8</acceptCharset></browser></services></getDeviceCapsResponse>";
}

std::string answer(int *result = nullptr) {
    char buf[SIG3GUI_DEVICE_CAPS_LEN];
    // The buffer starts full of 'x', so an answer that is not ended by a NUL shows up as trailing
    // x's. strnlen keeps the reading inside the buffer in that case too.
    memset(buf, 'x', sizeof buf);
    int r = SIG3GUI_GetDeviceCaps(buf);
    if (result) *result = r;
    return std::string(buf, strnlen(buf, sizeof buf));
}

}  // namespace

TEST_F(DeviceCaps, TheAnswerCarriesTheUiLanguageAndCharacterSet) {
    cfgtest::standin().load(cfgtest::handset_fixture());
    int result = 0;
    EXPECT_EQ(answer(&result), caps("en", "iso-8859-1"));
    // The result is the length of the text without its NUL.
    EXPECT_EQ(result, static_cast<int>(caps("en", "iso-8859-1").size()));

    // Item 53 holds the language and item 92 the character set. The second answer has to follow
    // the change, so values kept from the first call would fail here.
    cfgtest::standin().set("ui 53 text \"fr\"");
    cfgtest::standin().set("ui 92 text \"windows-1252\"");
    EXPECT_EQ(answer(&result), caps("fr", "windows-1252"));
    EXPECT_EQ(result, static_cast<int>(caps("fr", "windows-1252").size()));
    cfgtest::standin().load(cfgtest::handset_fixture());
}

TEST_F(DeviceCaps, AFieldWithoutItsNulEndsAtTheFieldsEnd) {
    // The fields that follow each hold text, which an unbounded print would
    // run on into.
    cfgtest::standin().set("ui 53 fill 0x6c 6");
    // The fill before this leaves the language field with six 'l' (0x6c) and no NUL. An unbounded
    // copy would go on into this text and give "llllll1.0".
    cfgtest::standin().set("ui 59 text \"1.0\"");
    cfgtest::standin().set("ui 92 fill 0x63 33");
    cfgtest::standin().set("ui 125 text \"Network\"");
    int result = 0;
    EXPECT_EQ(answer(&result), caps("llllll", std::string(33, 'c')));
    EXPECT_EQ(result, static_cast<int>(caps("llllll", std::string(33, 'c')).size()));
    // Strictly less, because the NUL needs a byte of its own. With both fields filled to the end
    // this is the largest answer the settings can produce.
    EXPECT_LT(result, SIG3GUI_DEVICE_CAPS_LEN) << "the longest answer fits whole";
    cfgtest::standin().load(cfgtest::handset_fixture());
    EXPECT_EQ(SIG3GUI_GetDeviceCaps(nullptr), -1);
}

// The test is for a prefix: leading blanks, tabs and line ends are skipped, then the exact
// characters must follow, and what comes after them does not matter. Case counts, and so does a
// space before the slash.
TEST(DeviceCapsRequest, IsTheRequestAfterWhiteSpace) {
    struct Case {
        const char *text;
        int want;
    } cases[] = {
        {"<getDeviceCaps/>", 1},
        {" \n\t\r<getDeviceCaps/>", 1},
        {"<getDeviceCaps/><more/>", 1},
        {"<getDeviceCaps />", 0},
        {"<getDeviceCaps/", 0},
        {"<getdevicecaps/>", 0},
        {"x<getDeviceCaps/>", 0},
        {"", 0},
        {"   ", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases) {
        // In an allocation of its own size: the test must stop at the text's end.
        std::unique_ptr<char[]> text;
        // For the null row the pointer stays empty, so text.get() passes a real null to the
        // function. The other rows get a block that ends right at the NUL, where a memory checker
        // can notice a read beyond it.
        if (c.text) {
            text.reset(new char[strlen(c.text) + 1]);
            memcpy(text.get(), c.text, strlen(c.text) + 1);
        }
        EXPECT_EQ(SIG3GUI_IsGetDeviceCaps(text.get()), c.want) << (c.text ? c.text : "NULL");
    }
}

// Module 1 is the Java side and module 2 the XML side. Both numbers are cut to 16 bits, so 0x10001
// is module 1 and application 0x10007 is 7. The 99 in the first call turns up neither in the
// command nor in the log line.
TEST_F(CallStates, TheJavaModuleGetsThemAndTheXmlModuleDoesNot) {
    SK_Notify_Call_State(1, 0x10007, 99, 5, 0);
    SK_Notify_Call_State(0x10001, 3, 0, 8, -4);  // the module's low 16 bits
    SK_Notify_Call_State(2, 7, 0, 5, 0);
    SK_Notify_Call_State(3, 0x20009, 0, 5, 1);
    // The line about sending is logged before the state is checked, so this call appears in the
    // log twice, as a send and as an error, while no command goes out.
    SK_Notify_Call_State(1, 7, 0, 9, 0);  // no call state: the Java bridge refuses it
    // Five calls give two commands. Comparing the whole list also proves that the XML module, the
    // unknown module and the refused state sent nothing to the Java side.
    EXPECT_EQ(all_commands(),
              (std::vector<std::string>{padded("callState|7|5|0|"), padded("callState|3|8|-4|")}));

    struct Line {
        const char *text;
        size_t count;
    } lines[] = {
        {"SK_Notify_Call_State: Send call-state 5 to Java with applId=7, errId=0\n", 1},
        {"SK_Notify_Call_State: Send call-state 8 to Java with applId=3, errId=-4\n", 1},
        {"SK_Notify_Call_State: Send call-state 5 to XML with applId=7, errId=0\n", 1},
        {"SK_Notify_Call_State: UNKNOWN module 3 for sending call-state 5 with applId=9, "
         "errId=1\n",
         1},
        {"SK_Notify_Call_State: Send call-state 9 to Java with applId=7, errId=0\n", 1},
    };
    // Exact counts, so a line logged twice fails too. The application ids are printed after the
    // cut: 0x20009 appears as 9.
    for (const Line &l : lines) EXPECT_EQ(logged_count(log_, l.text, LOG_DEBUG), l.count) << l.text;
    EXPECT_EQ(logged_count(log_, "JwcUpdateCallStateInfo():Invalid call state=9", LOG_ERR), 1u);
}
