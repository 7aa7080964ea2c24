// Messages to the GUI as the GUI stand-in reads them off "/var/tmp/XMLMSG":
// the bytes on the wire, the cards left in the GUI block, the XML object files.
#include "lib4619/gui/messaging.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/phrases.h"
#include "testbed/lib/gui_standin.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/builtin_phrases.h"
#include "tests/lib4619/gui/logged.h"

using testbed::GuiEntry;
using testbed::GuiStandin;
using testbed::Phrases;
using testbed::Syslog;

namespace {

// Low byte first whatever the host's byte order: 0xA1B2C3D4 becomes D4 C3 B2 A1.
std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The header counts words, not bytes, so the payload must already be padded to a multiple of four:
// 112 prompt bytes give 28, while 5 bytes would wrongly give 1.
std::string frame(uint32_t type, const std::string &payload) {
    return le32(type) + le32(static_cast<uint32_t>(payload.size() / 4)) + payload;
}

// The 112 prompt bytes as the GUI process expects them.
std::string prompt_bytes(uint8_t kind, uint8_t level, uint16_t duration, uint32_t param,
                         uint32_t flags, const std::string &text) {
    // Kind and level take a byte each, the duration bytes 2 and 3, the parameter 4 to 7, the flags
    // 8 to 11 and the text 12 to 107. The last four bytes stay zero.
    std::string p(112, '\0');
    p[0] = static_cast<char>(kind);
    p[1] = static_cast<char>(level);
    p[2] = static_cast<char>(duration & 0xFF);
    p[3] = static_cast<char>(duration >> 8);
    p.replace(4, 4, le32(param));
    p.replace(8, 4, le32(flags));
    // As many bytes are replaced as are put in, so the string stays 112 long and a short text
    // keeps its zero padding.
    p.replace(12, std::min<size_t>(text.size(), 96), text.substr(0, 96));
    return p;
}

// Sends the idle card as a marker and returns the messages that came before it:
// whatever the call under test sent has then been read.
std::vector<GuiEntry> messages_until_idle(const GuiStandin &gui, size_t mark) {
    // The FIFO keeps the order of the messages, so once the idle card is the last one read,
    // everything sent before it has been read too. The test thus shows that something was not sent
    // without waiting for a timeout.
    EXPECT_EQ(doIdle(), 0);
    std::vector<GuiEntry> got;
    EXPECT_TRUE(testbed::wait_until([&] {
        got = gui.since(mark, "XMLMSG");
        return !got.empty() && got.back().at("text") == "card=idle";
    }));
    // Takes the marker off again. The list can be empty if the wait ran out.
    if (!got.empty()) got.pop_back();
    return got;
}

// The XML object file number after number: both writers share the counter.
int next_file_number(int number) {
    return number >= 99 ? 0 : number + 1;
}

}  // namespace

TEST(GuiMessages, StatusPromptBytes) {
    GuiStandin gui({builtin_phrases()});
    size_t mark = gui.mark();
    // The third argument picks the flags: 0 gives 0xFFFF0000, while 7 and 1 both give 0xFFFFFFFF.
    // Duration comes before level here, but after it in the bytes.
    ASSERT_EQ(SendStatusPromptMsgToGui(5, 0x90001, 0, 3, 0, "TFTP Timeout"), 0);
    // A duration too large for the field is sent as 255, and a null text as an empty one.
    ASSERT_EQ(SendStatusPromptMsgToGui(1, 0, 7, 0xFFFFFFFFu, 5, nullptr), 0);
    ASSERT_EQ(SendStatusPromptMsgToGui(2, 0xA1B2C3D4, 1, 255, 9, std::string(120, 'x').c_str()), 0);
    auto got = messages_until_idle(gui, mark);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].frame(),
              frame(63, prompt_bytes(5, 0, 3, 0x90001, 0xFFFF0000, "TFTP Timeout")));
    EXPECT_EQ(got[0].at("text"), "TFTP Timeout");
    EXPECT_EQ(got[1].frame(), frame(63, prompt_bytes(1, 5, 255, 0, 0xFFFFFFFF, "")));
    EXPECT_EQ(got[2].frame(),
              frame(63, prompt_bytes(2, 9, 255, 0xA1B2C3D4, 0xFFFFFFFF, std::string(96, 'x'))))
        << "96 characters fill the field without a NUL";
}

TEST(GuiMessages, StatusPromptFromAPhraseMapsItsDuration) {
    GuiStandin gui({builtin_phrases()});
    // Both calls turn 0 into 3 and cap 300 at 255. They differ only for -1, which the first sends
    // as 0 and the second as 255.
    struct Case {
        int duration;
        unsigned sent, sent2;  // by SendStatusPromptIdToGui and ...2
    } cases[] = {{0, 3, 3}, {-1, 0, 255}, {300, 255, 255}, {7, 7, 7}, {255, 255, 255}};
    for (const auto &c : cases) {
        size_t mark = gui.mark();
        ASSERT_EQ(SendStatusPromptIdToGui(1, 0, 0, c.duration, 5, 459), 0);
        ASSERT_EQ(SendStatusPromptIdToGui2(5, 0x90001, 0, c.duration, 0, 713, "SEP00.cnf"), 0);
        auto got = messages_until_idle(gui, mark);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].frame(),
                  frame(63, prompt_bytes(1, 5, c.sent, 0, 0xFFFF0000, "Configuring IP")))
            << c.duration;
        EXPECT_EQ(got[1].frame(), frame(63, prompt_bytes(5, 0, c.sent2, 0x90001, 0xFFFF0000,
                                                         "TFTP Not Authorized: SEP00.cnf")))
            << c.duration;
    }
}

TEST(GuiMessages, APhraseThatIsNotThereSendsNothing) {
    GuiStandin gui({builtin_phrases()});
    // With "%s" alone as phrase 713, the empty argument below prints an empty text. The English
    // 713 would still have printed its fixed words.
    gui.localize({{713, "%s"}, {5673, "%s"}});
    size_t mark = gui.mark();
    SendStatusPromptIdToGui(1, 0, 0, 3, 5, 200);  // no phrase 200
    SendStatusPromptIdToGui2(1, 0, 0, 3, 5, 200, 1);
    SendStatusPromptIdToGui2(1, 0, 0, 3, 5, 713, "");   // prints an empty text
    SendStatusPromptIdToGui2(1, 0, 0, 3, 5, 5673, "");  // "Duration" asks for no argument
    // Of the four calls only the last sends a message, in the English wording, because its
    // translation asks for an argument the English does not.
    auto got = messages_until_idle(gui, mark);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].at("text"), "Duration") << "a translation with conversions the English lacks";
}

TEST(GuiMessages, APromptFormatIsCheckedAndCut) {
    GuiStandin gui({builtin_phrases()});
    // The translation of 713 asks for more than the one string its English text takes, so the
    // English is used. That of 6120 takes a number and a string as the call supplies them, and is
    // used as it stands.
    gui.localize({{713, "%s%s%s%s%s%s%s%n"}, {6120, "Antworten: %d von %s"}});
    size_t mark = gui.mark();
    ASSERT_EQ(SendStatusPromptIdToGui2(5, 0, 0, 3, 0, 713, "a.cfg"), 0);
    ASSERT_EQ(SendStatusPromptIdToGui2(5, 0, 0, 3, 0, 6120, 4, "server"), 0);
    ASSERT_EQ(SendStatusPromptIdToGui2(5, 0, 0, 3, 0, 713, std::string(200, 'n').c_str()), 0);
    auto got = messages_until_idle(gui, mark);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].at("text"), "TFTP Not Authorized: a.cfg");
    EXPECT_EQ(got[1].at("text"), "Antworten: 4 von server");
    // "TFTP Not Authorized: " is 21 characters long, which leaves room for 73 of the 200 in the
    // argument.
    EXPECT_EQ(got[2].at("text"), "TFTP Not Authorized: " + std::string(94 - 21, 'n'))
        << "at most 94 characters";
}

TEST(GuiMessages, TextsArePaddedToWholeWords) {
    GuiStandin gui({});
    size_t mark = gui.mark();
    ASSERT_EQ(SendMsgToGuiNamedQ("/var/tmp/XMLMSG", 59, "abcd"), 0);
    // Five characters need two words, so three zero bytes follow. The four of "abcd" fill one word
    // exactly and get none.
    ASSERT_EQ(SendMsgToGuiNamedQ("/var/tmp/XMLMSG", 59, "abcde"), 0);
    ASSERT_EQ(SendMsgToGuiNamedQ("/var/tmp/XMLMSG", 65, nullptr), 0);
    // 0x7003B keeps only 0x003B, which is 59.
    ASSERT_EQ(SendMsgToGuiNamedQ("/var/tmp/XMLMSG", 0x7003B, "Network up"), 0);
    ASSERT_EQ(doInitCard(), 0);
    auto got = messages_until_idle(gui, mark);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].frame(), frame(59, "abcd")) << "no terminator: the reader adds it";
    EXPECT_EQ(got[1].frame(), frame(59, std::string("abcde\0\0\0", 8)));
    EXPECT_EQ(got[2].frame(), frame(65, ""));
    EXPECT_EQ(got[3].frame(), frame(59, std::string("Network up\0\0", 12))) << "low 16 bits";
    // The ampersand goes out in its escaped form: 22 characters, padded to 24.
    EXPECT_EQ(got[4].frame(), frame(52, std::string("card=init&amp;hlogin=1\0\0", 24)));
    // messages_until_idle has dropped the marker from its list, so it is fetched again to check
    // its own bytes.
    EXPECT_EQ(gui.since(mark, "XMLMSG").back().frame(),
              frame(52, std::string("card=idle\0\0\0", 12)));
}

TEST(GuiMessages, NoReaderFailsAtOnce) {
    {
        GuiStandin gui({});
        gui.quit();
    }
    ASSERT_EQ(mkfifo("/var/tmp/XMLMSG", 0666), 0);  // there, but nobody reads it
    size_t mark = Syslog::mark();
    EXPECT_EQ(doIdle(), -1);
    EXPECT_EQ(SendStatusPromptMsgToGui(5, 0, 0, 3, 0, "x"), -1);
    EXPECT_EQ(SendMsgToGuiNamedQ("/var/tmp/nosuchfifo", 59, "x"), -1);
    // This is the error for opening a FIFO without a reader in non-blocking mode. A blocking open
    // would wait here for a reader instead of failing.
    EXPECT_TRUE(Syslog::wait_for(mark, "open \"/var/tmp/XMLMSG\" err:No such device or address\n"));
    unlink("/var/tmp/XMLMSG");
}

TEST(GuiMessages, DynamicCardsGoThroughTheBlock) {
    GuiStandin gui({});
    size_t logs = Syslog::mark();
    // The stand-in reads the card from the block when the notice arrives, so
    // each card waits for its notice before the next one replaces it.
    auto post_and_read = [&](std::string text, int type) {
        // The mark is taken before the post, so an earlier notice cannot satisfy the wait.
        size_t mark = gui.mark();
        postDynamicCard(text.data(), type);
        EXPECT_TRUE(gui.wait_for(mark, "XMLMSG"));
        return gui.since(mark, "XMLMSG").at(0);
    };
    auto got = post_and_read(std::string(20000, 'c'), 53);
    EXPECT_EQ(got.frame(), frame(53, ""));
    // Compared inside EXPECT_TRUE so that a failure prints the size and not two texts of 16383
    // characters.
    EXPECT_TRUE(got.at("card") == std::string(16383, 'c')) << got.at("card").size();
    // 5005 characters with the tag, of which 4095 are kept. Type 0x36 fills the "keycard" entry,
    // type 53 the "card" one.
    std::string keycard = "<key>" + std::string(5000, 'k');
    got = post_and_read(keycard, 0x10036);
    EXPECT_EQ(got.frame(), frame(0x36, "")) << "the type's low 16 bits";
    EXPECT_TRUE(got.at("keycard") == keycard.substr(0, 4095)) << got.at("keycard").size();
    got = post_and_read("<card/>", 53);
    EXPECT_EQ(got.at("card"), "<card/>");
    EXPECT_TRUE(logged(logs, "card overflow:20000", LOG_ERR));
    EXPECT_TRUE(logged(logs, "keycard overflow:5005", LOG_ERR));
    // The debug line gives the length before the cut, 20000 and not 16383.
    EXPECT_TRUE(logged(logs, "Dynamic:53 20000", LOG_DEBUG));
    EXPECT_TRUE(logged(logs, "Dynamic:53 7", LOG_DEBUG));

    gui.quit();
    logs = Syslog::mark();
    char small[] = "<card/>";
    postDynamicCard(small, 53);
    EXPECT_TRUE(logged(logs, "# postDynamic error!\n", LOG_ERR));
}

TEST(GuiMessages, XmlObjectFilesAreNumberedAndAnnounced) {
    GuiStandin gui({});
    size_t mark = gui.mark();
    // The counter is the process's: find where it stands, then go round once.
    ASSERT_EQ(GUI_doExtPostCard("<first/>"), 0);
    ASSERT_TRUE(gui.wait_for(mark, "XMLMSG"));
    std::string path = gui.since(mark, "XMLMSG")[0].at("text");
    ASSERT_EQ(path.rfind("/var/tmp/xmlfile.", 0), 0u) << path;
    // The prefix "/var/tmp/xmlfile." is 17 characters long. stoi reads base ten, so "08" is 8 and
    // not a bad octal number.
    int number = std::stoi(path.substr(17));
    // The hundredth call comes back to the number of the first file and overwrites it.
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(GUI_doExtPostCard("<card n=\"x\"/>"), 0);
    ASSERT_TRUE(gui.wait_for(mark, "XMLMSG", 101));
    auto got = gui.since(mark, "XMLMSG");
    int wraps = 0;
    for (int i = 1; i <= 100; ++i) {
        // Counted before the step. A hundred steps from any number between 0 and 99 pass from 99
        // to 0 exactly once, so the total does not depend on where the counter stood.
        wraps += number >= 99;
        number = next_file_number(number);
        char want[32];
        snprintf(want, sizeof want, "/var/tmp/xmlfile.%02d", number);
        ASSERT_EQ(got[i].type(), 66);
        ASSERT_EQ(got[i].at("text"), want) << i;
    }
    EXPECT_EQ(wraps, 1) << "once round: 00 follows 99";
    // Still the first content although the file has been overwritten since: the entry holds what
    // the file had when its notice was read.
    EXPECT_EQ(got[0].at("file"), "<first/>");
    EXPECT_EQ(got[100].at("file"), "<card n=\"x\"/>");
}

TEST(GuiMessages, DisplayMessageEscapesIntoTheTextObject) {
    GuiStandin gui({});
    size_t mark = gui.mark();
    ASSERT_EQ(GUI_DisplayMessage("Tom & Jerry", "a<b>c"), 0);
    ASSERT_TRUE(gui.wait_for(mark, "XMLMSG"));
    auto msg = gui.since(mark, "XMLMSG")[0];
    // Only the length is checked, as the number depends on earlier calls in this process. This
    // writer's names have four characters after the dot, those of GUI_doExtPostCard two.
    EXPECT_EQ(msg.at("text").size(), strlen("/var/tmp/xmlfile.0000"));
    EXPECT_EQ(msg.at("file"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VeltoIPPhoneText><Title>Tom &amp; Jerry"
              "</Title><Prompt></Prompt><Icon>Info</Icon><Text> \n\na&lt;b&gt;c</Text>"
              "<SoftKeyItem><Name></Name></SoftKeyItem><SoftKeyItem><Name>__Exit;</Name><URL>"
              "Softkey:Back</URL></SoftKeyItem></VeltoIPPhoneText>");

    // Escaped texts are cut at 255 and 1023 characters, never inside an escape.
    mark = gui.mark();
    // Each "&" grows to the five characters of "&amp;", so 300 of them make 1500, and 51 whole
    // escapes fill the 255 exactly.
    ASSERT_EQ(GUI_DisplayMessage(std::string(300, '&').c_str(), std::string(2000, 'y').c_str()), 0);
    ASSERT_TRUE(gui.wait_for(mark, "XMLMSG"));
    std::string file = gui.since(mark, "XMLMSG")[0].at("file");
    std::string title = file.substr(file.find("<Title>") + 7);
    title = title.substr(0, title.find("</Title>"));
    EXPECT_EQ(title.size(), 255u);
    EXPECT_EQ(
        title, std::string() + [] {
            std::string t;
            for (int i = 0; i < 51; ++i) t += "&amp;";
            return t;
        }());
    // Skips the tag, the space and the two newlines, nine characters that do not count towards the
    // 1023.
    std::string text = file.substr(file.find("<Text> \n\n") + 9);
    EXPECT_EQ(text.substr(0, text.find("</Text>")), std::string(1023, 'y'));
}

TEST(GuiMessages, AnXmlObjectFileThatCannotBeWrittenSendsNothing) {
    GuiStandin gui({});
    size_t mark = gui.mark();
    ASSERT_EQ(GUI_doExtPostCard("<a/>"), 0);
    ASSERT_TRUE(gui.wait_for(mark, "XMLMSG"));
    std::string path = gui.since(mark, "XMLMSG")[0].at("text");
    // The first post shows where the counter stands, so the name of the next file can be blocked
    // beforehand.
    int next = next_file_number(std::stoi(path.substr(17)));
    char blocked[32];
    snprintf(blocked, sizeof blocked, "/var/tmp/xmlfile.%02d", next);
    unlink(blocked);                     // left by an earlier round
    ASSERT_EQ(mkdir(blocked, 0755), 0);  // a directory cannot be opened for writing
    mark = gui.mark();
    // The call returns 0 even though no file is written and no message sent, so the test has to
    // look at the messages to see the failure.
    EXPECT_EQ(GUI_doExtPostCard("<b/>"), 0);
    EXPECT_EQ(GUI_doExtPostCard("<c/>"), 0);  // the same number again: still blocked
    rmdir(blocked);
    // A failed write does not move the counter on, so this call gets the number that was blocked,
    // now free again.
    EXPECT_EQ(GUI_doExtPostCard("<d/>"), 0);
    auto got = messages_until_idle(gui, mark);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].at("text"), blocked);
    EXPECT_EQ(got[0].at("file"), "<d/>");
}

TEST(GuiHelpers, EntityReferences) {
    // Only the start of the text is judged, so "rest" after the semicolon does no harm. A numeric
    // reference needs its semicolon but no digits, and names must match in case and be among those
    // accepted, so "&copy;" is not.
    struct Case {
        const char *text;
        int invalid;
    } cases[] = {
        {"&amp;", 0},  {"&quot;x", 0}, {"&gt;", 0},       {"&lt;", 0}, {"&nbsp;", 0},
        {"&apos;", 0}, {"&#38;", 0},   {"&#x26;rest", 0}, {"&#;", 0},  {"&#38", 1},
        {"&#3&8;", 1}, {"&AMP;", 1},   {"&copy;", 1},     {"&amp", 1}, {"& ", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(IsInvalidEscapeSeq(c.text), c.invalid) << c.text;
}

TEST(GuiHelpers, AllocationsAreZeroFilled) {
    auto *p = static_cast<unsigned char *>(GUI_malloc(16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
    // Fills the block with something other than zero, so the zeros checked below must come from
    // GUI_realloc and not from the first allocation.
    memset(p, 0xAB, 16);
    p = static_cast<unsigned char *>(GUI_realloc(p, 32));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0) << "the former contents are not kept";
    size_t mark = Syslog::mark();
    // The result is not assigned to p: on failure the old block still belongs to the caller, who
    // must use and free it through the old pointer.
    EXPECT_EQ(GUI_realloc(p, 0), nullptr) << "a failure keeps the block";
    p[31] = 1;  // still ours (ASan would tell otherwise)
    GUI_free(p);
    // Freeing null does nothing but log an error, which is checked below.
    GUI_free(nullptr);
    EXPECT_EQ(GUI_malloc(-1), nullptr);
    EXPECT_TRUE(logged(mark, "Realloc failed: 0", LOG_ERR));
    EXPECT_TRUE(logged(mark, "Free NULL pointer!", LOG_ERR));
    EXPECT_TRUE(logged(mark, "GUI_malloc failed: -1", LOG_ERR));
}
