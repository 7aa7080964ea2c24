// GUI events by name to call processing: the row an event finds, the code
// and parameter made of what follows the name, the data some events carry,
// softkey instances cut off the caller's text, and events no row names.
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib4619/calls/call_processing.h"
#include "tests/lib4619/calls/bridge_fixture.h"

using namespace cpbridge;

namespace {

using GuiEvents = BridgeTest;

// SK_handleEvent on a copy of event; the copy as the call left it.
int handle(const std::string &event, std::string *after = nullptr, const void *data = nullptr) {
    std::vector<char> text(event.begin(), event.end());
    text.push_back('\0');
    int result = SK_handleEvent(text.data(), data);
    if (after) *after = text.data();
    return result;
}

struct Case {
    const char *event;
    uint32_t code, parameter;
};

}  // namespace

TEST_F(GuiEvents, EachKindOfRowWithAndWithoutWhatFollowsItsName) {
    const Case cases[] = {
        // Plain rows: the event begins with the name, in any case; whatever
        // follows is not read. Longer names stand before the shorter ones.
        {"KEY_SPEAKER", 1, 0},
        {"key_flash", 6, 0},
        {"Flash", 6, 0},
        {"KEY_FLASH_2", 6, 0},
        {"RESUME_FG", 49, 0},
        {"resume_bg", 48, 0},
        {"RESUME", 13, 0},
        {"RESUMEX", 13, 0},
        {"DIAL_EDITDIAL", 41, 0},
        {"DIALOUT_DIGIT7", 102, 0},
        {"DIAL", 15, 0},
        {"DIAL5", 15, 0},
        {"NETWORK_DOWN", 50, 0},
        {"SK_GUIBKGREFRESH", 97, 0},
        {"ANYKEY", 104, 0},
        {"ZQDOWNDROP", 52, 0},
        // Call lists: one character between the name and the number.
        {"CID_MISSED_12", 19, 12},
        {"CID_MISSED12", 19, 2},
        {"CID_PLACED", 20, 0},
        {"CID_RECVED:7", 21, 7},
        {"CID_RECVED_", 21, 0},
        // The number right after the name, as atoi reads it.
        {"SPDIAL3", 18, 3},
        {"LINE", 95, 0},
        {"LINE2", 95, 2},
        {"LINE2x", 95, 2},
        {"LINEVIEW", 90, 0},
        {"DPARK 7", 112, 7},
        {"BLFSPDIAL12", 116, 12},
        {"INTERCOM1", 117, 1},
        {"DND", 118, 0},
        {"MOBILITY+4", 121, 4},
        {"LCD_STATE3", 110, 3},
        {"lcd_state", 110, 0},
        {"SET_PREDIAL1", 126, 1},
        {"REQ_BLF", 119, 0},
        {"REQ_BLF5", 119, 5},
        {"CLOG_BLF_CANCEL", 120, 0},
        {"CLOG_BLF_CANCEL9", 120, 9},
        // Parameters go as their low 8 bits: the top bit of word 0 is set
        // without a signed overflow.
        {"LINE200", 95, 200},
        {"LINE300", 95, 44},
        {"LINE-1", 95, 255},
        {"LINE99999999999", 95, 255},
        // Keys and digits: the character as the parameter.
        {"KEY_0", 24, '0'},
        {"KEY_5", 24, 0x35},
        {"key_9", 24, '9'},
        {"KEY_STAR", 24, '*'},
        {"KEY_POUND", 24, '#'},
        {"DIGIT7", 23, 0x37},
        {"DIGIT", 23, 0},
        {"STAR", 23, 0x2A},
        {"POUND", 23, '#'},
        // Softkeys: the two-digit instance at the end.
        {"ZQSK_Redial05", 53, 5},
        {"ZQSK_Redial30", 53, 0},
        {"ZQSK_Redial24", 53, 24},
        {"ZQSK_Redial-1", 53, 0},
        {"ZQSK_HLog01", 108, 1},
        {"zqsk_redial05", 53, 0},
    };
    std::vector<std::string> want;
    for (const Case &c : cases) {
        EXPECT_EQ(handle(c.event), 1) << c.event;
        want.push_back(frame(gui_event(c.code, c.parameter)));
    }
    EXPECT_EQ(sent(), want);

    EXPECT_EQ(gui_event(95, 200), 0xC85F0009u);
    EXPECT_EQ(frame(gui_event(95, 255)).substr(0, 12),
              le32(0xFF5F0009u) + le32(21) + le32(0xFF5F0009u));
    EXPECT_EQ(logged_count(log_, "GUI Event = CID_MISSED_12\n", LOG_INFO), 1u);
    EXPECT_EQ(logged_count(log_, "GUI Event = ZQSK_Redial\n", LOG_INFO), 4u)
        << "logged as cut: 05, 30, 24 and -1";
}

TEST_F(GuiEvents, ASoftkeyEventLosesItsInstanceInTheCallersText) {
    struct Softkey {
        std::string event, after;
        uint32_t code, parameter;
        std::string data;
    } cases[] = {
        {"ZQSK_Redial05", "ZQSK_Redial", 53, 5, ""},
        {"ZQSK_Redial30", "ZQSK_Redial", 53, 0, ""},
        // A softkey no row names goes as the catch-all with its own name.
        {"ZQSK_Tutor03", "ZQSK_Tutor", 123, 3, "Tutor"},
        {"ZQSK_" + std::string(90, 'n') + "07", "ZQSK_" + std::string(90, 'n'), 123, 7,
         std::string(80, 'n')},
        {"ZQSK_07", "ZQSK_", 123, 7, ""},
    };
    std::vector<std::string> want;
    for (const Softkey &c : cases) {
        std::string after;
        EXPECT_EQ(handle(c.event, &after), 1) << c.event;
        EXPECT_EQ(after, c.after);
        want.push_back(frame(gui_event(c.code, c.parameter), c.data));
    }
    EXPECT_EQ(sent(), want);

    // Two characters are cut from any event that begins "ZQSK_", whatever
    // they are: the bare prefix is left as a name no row begins.
    std::string after;
    EXPECT_EQ(handle("ZQSK_", &after), 0);
    EXPECT_EQ(after, "ZQS");
    EXPECT_EQ(logged_count(log_, "GUI Unknown Event = ZQS\n", LOG_INFO), 1u);
}

TEST_F(GuiEvents, DataGoesInWordsOneToTwentyForTheCodesThatCarryIt) {
    std::string user(80, '\0');
    for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<char>(0xFF - 3 * i);
    user[10] = '\0';  // bytes, not text: the rest after a zero goes too
    const std::string long_text(100, '7');

    EXPECT_EQ(handle("DIAL_EDITDIAL", nullptr, "5551234"), 1);
    EXPECT_EQ(handle("DIAL_PREDDIAL", nullptr, "*61"), 1);
    EXPECT_EQ(handle("AUTODIAL", nullptr, long_text.c_str()), 1);
    EXPECT_EQ(handle("SK_SENDUSERDATA", nullptr, user.data()), 1);
    EXPECT_EQ(handle("SK_USERDATA_RESP", nullptr, user.data()), 1);
    EXPECT_EQ(handle("DIAL_EDITDIAL"), 1) << "no data: zeros";
    EXPECT_EQ(handle("LINE2", nullptr, "ignored"), 1) << "a code that carries none";
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          frame(gui_event(41, 0), "5551234"),
                          frame(gui_event(41, 0), "*61"),
                          frame(gui_event(103, 0), std::string(80, '7')),
                          frame(gui_event(99, 0), user),
                          frame(gui_event(109, 0), user),
                          frame(gui_event(41, 0)),
                          frame(gui_event(95, 2)),
                      }));
}

TEST_F(GuiEvents, AnEventNoRowBeginsIsLoggedAndNotSent) {
    for (const char *event : {"NOSUCH", "KEY_", "ZQSK", "LIN", "", "\xC4KEY_SPEAKER"}) {
        EXPECT_EQ(handle(event), 0) << event;
        EXPECT_EQ(logged_count(log_, std::string("GUI Unknown Event = ") + event + "\n", LOG_INFO),
                  1u)
            << event;
    }
    EXPECT_EQ(SK_handleEvent(nullptr, nullptr), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(logged_count(log_, "GUI Event = NOSUCH\n", LOG_INFO), 0u);
}

TEST_F(GuiEvents, LcdStateChangesGoAsEvents) {
    EXPECT_EQ(SK_Notify_LCD_State_Change(3), 1);
    EXPECT_EQ(SK_Notify_LCD_State_Change(0), 1);
    EXPECT_EQ(SK_Notify_LCD_State_Change(-1), 1);
    EXPECT_EQ(SK_Notify_LCD_State_Change(-2147483647 - 1), 1);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{frame(gui_event(110, 3)), frame(gui_event(110, 0)),
                                        frame(gui_event(110, 255)), frame(gui_event(110, 0))}));
    EXPECT_EQ(logged_count(log_, "GUI Event = LCD_STATE3\n", LOG_INFO), 1u);
    EXPECT_EQ(logged_count(log_, "GUI Event = LCD_STATE-2147483648\n", LOG_INFO), 1u);
}
