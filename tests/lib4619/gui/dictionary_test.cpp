// The phrase dictionary across processes: the GUI stand-in creates the block
// and fills it with its own code and offsets; this process looks up and
// maintains it through the library.
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/phrases.h"
#include "testbed/lib/gui_standin.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/builtin_phrases.h"
#include "tests/lib4619/gui/logged.h"

using testbed::GuiStandin;
using testbed::Phrases;
using testbed::Syslog;

namespace {

// The block's index offsets, as the stand-in and the GUI process know them.
constexpr size_t kIdIndex = 243716, kTextBuckets = 260100, kChains = 268292;
// Marks a bucket without a slot and the end of a chain; the entries of all three tables are 16-bit
// slot numbers. The offsets fit this: 8192 id buckets of 2 bytes are 16384 bytes, from 243716 to
// 260100, and 4096 text buckets take 8192 more, up to 268292.
constexpr unsigned kEmpty = 0xFFFF;

// The buffer holds a translation of up to 95 characters and its NUL. It is filled with X so that
// an empty answer cannot come from memory that happened to be zero.
std::string by_index(int id) {
    char buf[96];
    memset(buf, 'X', sizeof buf);
    return GUI_lookupPhraseByIndex(id, buf);
}

// English texts have a shorter field, so 48 bytes are enough here where by_index() needs 96.
std::string english_of(int id) {
    char buf[48];
    memset(buf, 'X', sizeof buf);
    return GUI_lookupEngPhraseByIndex(id, buf);
}

// A text without a slot comes back as itself, so the buffer must hold the argument and its NUL as
// well as a 96-byte translation.
std::string by_text(const std::string &english) {
    std::vector<char> buf(std::max<size_t>(96, english.size() + 1), 'X');
    return GUI_lookupPhrase(english.c_str(), buf.data());
}

// Has to give the same bucket as the hash in the library, because the tests use it to find the
// entry to read or overwrite. For "Abc": 65, then 65 * 33 + 98 = 2243, then 2243 * 33 + 99 =
// 74118, and the low 12 bits of that are 390. The characters are taken as unsigned so that UTF-8
// bytes do not turn negative.
unsigned text_bucket(const std::string &text) {
    uint32_t h = 0;
    for (unsigned char c : text) h = h * 33 + c;
    return h & 4095;
}

// A text other than text whose hash falls into the same bucket.
std::string same_bucket_as(const std::string &text) {
    // There are 4096 buckets, so if the hash spreads evenly about one candidate in 4096 fits and
    // the loop ends after a few thousand tries.
    for (int i = 0;; ++i) {
        std::string candidate = "collide " + std::to_string(i);
        if (candidate != text && text_bucket(candidate) == text_bucket(text)) return candidate;
    }
}

// The block held through the library's pointer pair, as the GUI process
// holds it while it changes slots.
class HeldBlock {
  public:
    // A constructor cannot use ASSERT, so a failure is only remembered. get() then gives null,
    // which callers must check, and the destructor releases nothing.
    HeldBlock() { ok_ = getGGuiVarPoint(&address_, &semid_) == 0; }
    ~HeldBlock() {
        if (ok_) releaseGGuiVarPoint(address_, &semid_);
    }
    GGuiVar *get() const { return ok_ ? static_cast<GGuiVar *>(address_) : nullptr; }

  private:
    void *address_ = nullptr;
    int semid_ = -1;
    bool ok_ = false;
};

// The slot's id and texts must be in the block before this call, since the index is built from
// them. The block is released on return, before the caller looks anything up.
void insert(int slot) {
    HeldBlock held;
    ASSERT_NE(held.get(), nullptr);
    GUI_insertDictLookup(held.get(), slot);
}

void remove(int slot) {
    HeldBlock held;
    ASSERT_NE(held.get(), nullptr);
    GUI_removeDictLookup(held.get(), slot);
}

}  // namespace

TEST(GuiDictionary, EveryIdAndEveryTextIsFoundWithItsTranslation) {
    // The last entry has 95 characters, the longest translation that fits its 96-byte field with a
    // NUL.
    Phrases localized = {
        {419,
         "TFTP-Zeit\xc3\xbc"
         "berschreitung"},
        {108, "&gt;&gt;"},
        {7986, "Leer"},
        {609, "Auswahl"},  // 609 and 178 share the English text "Select"
        {4992, std::string(95, 'w')},
    };
    GuiStandin gui({builtin_phrases(), localized});
    std::map<int, std::string> translation(localized.begin(), localized.end());
    // Equal English texts: the slot added last heads the chain, and the
    // table is loaded in id order, so the text finds the highest id.
    std::map<std::string, int> last_id_of;
    // Later rows overwrite earlier ones, so each text ends up with its last id: "Select" is
    // entered for 178 and then replaced by 609.
    for (size_t i = 0; guiPhrases[i].id != 0; ++i)
        last_id_of[guiPhrases[i].text] = guiPhrases[i].id;

    for (size_t i = 0; guiPhrases[i].id != 0; ++i) {
        const int id = guiPhrases[i].id;
        const std::string english = guiPhrases[i].text;
        std::string want = translation.count(id) ? translation[id] : english;
        ASSERT_EQ(by_index(id), want) << id;
        ASSERT_EQ(english_of(id), english) << id;
        // Looking up by text can give another id's translation than looking up by id. For 178,
        // by_index() gives "Select", while by_text("Select") finds 609 and gives "Auswahl".
        int found = last_id_of[english];
        std::string want_text = translation.count(found) ? translation[found] : english;
        ASSERT_EQ(by_text(english), want_text) << id;
    }
    EXPECT_EQ(by_text("Select"), "Auswahl");
    EXPECT_EQ(by_index(178), "Select");
    EXPECT_EQ(by_index(200), "") << "a gap in the table";
    EXPECT_EQ(by_index(0), "") << "id 0 marks a free slot";
    // No phrase matches the whole text, so the argument comes back unchanged.
    EXPECT_EQ(by_text("Duplicate IP but longer"), "Duplicate IP but longer");
}

// Ids 170 and 174 are in the table as the neighbours on both sides, which must read the same in
// either edition.
TEST(GuiDictionary, ExpressEditionAnswersThreeIdsWithTheTextsOfOthers) {
    GuiStandin gui({builtin_phrases()});
    struct Case {
        int id;
        const char *standard, *express;
    } cases[] = {
        {170, "Incompatible device type", "Incompatible device type"},
        {171, "No Park Number Available", "Acct"},
        {172, "CallPark Reversion", "Flash"},
        {173, "Service is not Active", "Login"},
        {174, "High Traffic Try Again Later", "High Traffic Try Again Later"},
    };
    // The phrases are loaded once and only the flag changes, so the replacement happens at lookup
    // and the stored texts stay the same.
    for (int express : {0, 1}) {
        ASSERT_EQ(GUI_setUseZQX(express), 0);
        EXPECT_EQ(GuiStandin::block_bytes().at(9), express);
        for (const auto &c : cases) {
            EXPECT_EQ(by_index(c.id), express ? c.express : c.standard) << c.id << " " << express;
            EXPECT_EQ(english_of(c.id), express ? c.express : c.standard) << c.id;
        }
    }
}

// 8197 - 8192 = 5, so both ids belong to bucket 5. The id index has no chains, and the second
// insert takes the bucket from the first.
TEST(GuiDictionary, IdIndexIsDirectMappedTheLaterOfABucketWins) {
    GuiStandin gui({});
    gui.fill_slot(0, 5, "Five", "");
    gui.fill_slot(1, 8197, "Eight one nine seven", "");
    insert(0);
    insert(1);
    EXPECT_EQ(by_index(8197), "Eight one nine seven");
    EXPECT_EQ(by_index(5), "") << "id 5 shares bucket 5 and was replaced";
    EXPECT_EQ(GuiStandin::u16_at(GuiStandin::block_bytes(), kIdIndex + 2 * 5), 1u);
    EXPECT_EQ(by_text("Five"), "Five") << "the text index keeps both";

    remove(0);  // not in its id bucket any more: the bucket stays
    EXPECT_EQ(by_index(8197), "Eight one nine seven");
    // Slot 1 is the one the bucket names, so this time the bucket is emptied.
    remove(1);
    EXPECT_EQ(GuiStandin::u16_at(GuiStandin::block_bytes(), kIdIndex + 2 * 5), kEmpty);
    EXPECT_EQ(by_index(8197), "");
}

// After the inserts the bucket names slot 7, slot 7 links to slot 3, and slot 3 ends the chain.
TEST(GuiDictionary, TextsOfOneBucketChainLatestFirst) {
    GuiStandin gui({});
    const std::string first = "Network Busy", second = same_bucket_as(first);
    gui.fill_slot(3, 40, first, "Netz besetzt");
    gui.fill_slot(7, 41, second, "");
    insert(3);
    insert(7);
    // If a repeated insert put the slot at the head again, slot 7 would link to itself and slot 3
    // would be lost.
    insert(7);  // already on the chain: nothing changes
    std::string bytes = GuiStandin::block_bytes();
    EXPECT_EQ(GuiStandin::u16_at(bytes, kTextBuckets + 2 * text_bucket(first)), 7u);
    EXPECT_EQ(GuiStandin::u16_at(bytes, kChains + 2 * 7), 3u);
    EXPECT_EQ(GuiStandin::u16_at(bytes, kChains + 2 * 3), kEmpty);
    EXPECT_EQ(by_text(first), "Netz besetzt");
    EXPECT_EQ(by_text(second), second);

    remove(3);  // the first added, at the end of the chain
    // The German text of slot 3 no longer comes back, which shows that the slot is off the chain.
    // Slot 7 before it must still be found.
    EXPECT_EQ(by_text(first), first) << "no slot: the argument itself";
    EXPECT_EQ(by_text(second), second);
    EXPECT_EQ(by_index(40), "") << "gone from the id index too";
    remove(3);  // not on the chain any more: nothing changes
    EXPECT_EQ(GuiStandin::u16_at(GuiStandin::block_bytes(), kTextBuckets + 2 * text_bucket(first)),
              7u);
}

TEST(GuiDictionary, FreeSlotsAndSlotsWithoutTextStayOutOfTheTextIndex) {
    GuiStandin gui({});
    // Slot 0 has texts but id 0, and slot 1 has an id but no English text. Each lacks a different
    // thing that the text index requires.
    gui.fill_slot(0, 0, "Zero", "Null");
    gui.fill_slot(1, 77, "", "Nur lokal");
    insert(0);
    insert(1);
    EXPECT_EQ(by_text("Zero"), "Zero");
    EXPECT_EQ(by_index(77), "Nur lokal");
    EXPECT_EQ(english_of(77), "");
    std::string bytes = GuiStandin::block_bytes();
    // Looks at the buckets themselves, because by_text("Zero") gives "Zero" whether or not a slot
    // was found.
    for (unsigned b = 0; b < 4096; ++b)
        ASSERT_EQ(GuiStandin::u16_at(bytes, kTextBuckets + 2 * b), kEmpty) << b;
}

TEST(GuiDictionary, ResetEmptiesEveryBucketAndChain) {
    GuiStandin gui({builtin_phrases()});
    // Shows that the phrase could be found before the reset, without which the empty answer below
    // would prove nothing.
    ASSERT_EQ(by_index(419), "TFTP Timeout");
    ASSERT_EQ(GUI_resetDictLookup(), 0);
    std::string bytes = GuiStandin::block_bytes();
    // Runs from the id index to the end of the block, so it covers the id buckets, the text
    // buckets and the chain links in one pass.
    for (size_t off = kIdIndex; off < bytes.size(); off += 2)
        ASSERT_EQ(GuiStandin::u16_at(bytes, off), kEmpty) << off;
    EXPECT_EQ(by_index(419), "");
    EXPECT_EQ(by_text("TFTP Timeout"), "TFTP Timeout");
    EXPECT_EQ(GUI_initGGuiVarStruct(), 0);
}

TEST(GuiDictionary, StateBytesLandAtTheirOffsets) {
    GuiStandin gui({});
    struct Case {
        const char *name;
        int (*set)(int);
        // A plain pointer type for all rows. GUI_getLanguage goes through a lambda without
        // captures that casts its result to int.
        int (*get)();
        size_t offset;
    } cases[] = {
        {"language", GUI_setLanguage, [] { return static_cast<int>(GUI_getLanguage()); }, 2},
        {"mute", GUI_setMuteStatus, GUI_getMuteStatus, 3},
        {"keypad", GUI_setKeypadLock, GUI_getKeypadLockStatus, 4},
        {"out of range", GUI_setOutOfRangeFlag, GUI_getOutOfRangeFlag, 8},
        {"express", GUI_setUseZQX, GUI_getUseZQX, 9},
    };
    for (const auto &c : cases) {
        // 0x1F3 is 499, and its low 8 bits are 0xF3 = 243. A wider write would leave 1 in the next
        // byte, which must be 0, and a signed read would give -13 instead of 243.
        ASSERT_EQ(c.set(0x1F3), 0) << c.name;  // only the low 8 bits are stored
        std::string bytes = GuiStandin::block_bytes();
        EXPECT_EQ(static_cast<unsigned char>(bytes.at(c.offset)), 0xF3) << c.name;
        EXPECT_EQ(bytes.at(c.offset + 1), 0) << c.name << ": one byte only";
        EXPECT_EQ(c.get(), 0xF3) << c.name;
        ASSERT_EQ(c.set(0), 0);
    }
    gui.poke(5, "\x06");  // the GUI process alone writes the default audio path
    EXPECT_EQ(GUI_getDefaultAudioPath(), 6);

    size_t mark = Syslog::mark();
    // The logged value is the stored one: 0x101 keeps only its low 8 bits, which are 1.
    GUI_setOutOfRangeFlag(0x101);
    EXPECT_TRUE(logged(mark, "SetOOR: 1\n", LOG_INFO));
}

TEST(GuiDictionary, WithoutTheBlockEveryCallGivesItsFailureValue) {
    {
        GuiStandin gui({builtin_phrases()});
        gui.quit();  // the block goes with it
    }
    ASSERT_TRUE(GuiStandin::block_bytes().empty());
    // The getters do not share one failure value. Language, out-of-range and express give 0, which
    // also is a valid setting, while mute, keypad lock and audio path give -1.
    EXPECT_EQ(GUI_getLanguage(), 0u);
    EXPECT_EQ(GUI_getMuteStatus(), -1);
    EXPECT_EQ(GUI_getKeypadLockStatus(), -1);
    EXPECT_EQ(GUI_getDefaultAudioPath(), -1);
    EXPECT_EQ(GUI_getOutOfRangeFlag(), 0);
    EXPECT_EQ(GUI_getUseZQX(), 0);
    for (auto set : {GUI_setLanguage, GUI_setMuteStatus, GUI_setKeypadLock, GUI_setOutOfRangeFlag,
                     GUI_setUseZQX})
        EXPECT_EQ(set(1), -1);
    EXPECT_EQ(by_index(419), "");
    EXPECT_EQ(english_of(419), "");
    EXPECT_EQ(by_text("Duplicate IP"), "") << "no block: not even the argument";
    EXPECT_LT(GUI_resetDictLookup(), 0);
    // The text is there beforehand so that the empty string below shows the call wrote to the
    // buffer even without the block.
    char buf[96] = "untouched";
    EXPECT_EQ(GUI_getMissedCallDisplay(buf, 3), 0);
    EXPECT_STREQ(buf, "");
    void *address = nullptr;
    int semid = -1;
    EXPECT_EQ(getGGuiVarPoint(&address, &semid), -1);
    GUI_insertDictLookup(nullptr, 0);  // nothing to do, and no crash
    GUI_removeDictLookup(nullptr, 0);
}

// A count of 1 or less takes phrase 322 and is shown as 1, so 0 and -5 read like one call. From 2
// on phrase 671 is used with the real count.
TEST(GuiDictionary, MissedCallNoticeUsesTheLookedUpPhraseAsItsFormat) {
    GuiStandin gui({builtin_phrases()});
    struct Case {
        int count;
        const char *text;
    } english[] = {{-5, "1 New Missed Call "}, {0, "1 New Missed Call "},
                   {1, "1 New Missed Call "},  {2, "2 New Missed Calls"},
                   {3, "3 New Missed Calls"},  {123456, "123456 New Missed Calls"}};
    for (const auto &c : english) {
        char buf[96];
        int n = GUI_getMissedCallDisplay(buf, c.count);
        EXPECT_STREQ(buf, c.text) << c.count;
        EXPECT_EQ(n, static_cast<int>(strlen(c.text))) << c.count;
    }

    gui.localize({{322, "%d neuer Anruf%c!"}, {671, "Verpasst: %d"}});
    char buf[96];
    // The %c of the singular form prints a blank, which gives "1 neuer Anruf !" with 15
    // characters. The result is the length without the NUL.
    EXPECT_EQ(GUI_getMissedCallDisplay(buf, 1), 15);
    EXPECT_STREQ(buf, "1 neuer Anruf !");
    EXPECT_EQ(GUI_getMissedCallDisplay(buf, 7), 11);
    EXPECT_STREQ(buf, "Verpasst: 7");
}

TEST(GuiDictionary, ATranslationCannotSteerThePrintIntoMemory) {
    GuiStandin gui({builtin_phrases()});
    // Conversions that would read strings and write through arguments the
    // caller never passed, and a width that would run past the buffer.
    gui.localize({{671, "%s%s%s%s%s%s%n%n"}, {322, "%300d Anruf%c"}});
    size_t mark = Syslog::mark();
    // Larger than the 96-byte notice on purpose, so that buf[96] still belongs to the test and
    // shows whether anything was written past the limit.
    char buf[200];
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(GUI_getMissedCallDisplay(buf, 4), 18);
    EXPECT_STREQ(buf, "4 New Missed Calls") << "the English text stands in";
    EXPECT_EQ(GUI_getMissedCallDisplay(buf, 1), 18);
    EXPECT_STREQ(buf, "1 New Missed Call ");
    EXPECT_TRUE(Syslog::wait_for(mark, "phrase 671: conversions differ from the English text"));
    EXPECT_EQ(buf[96], 'X') << "never more than the 96-byte notice";
}

TEST(GuiDictionary, AMissingNoticePhrasePrintsNothing) {
    // Only phrase 419 is loaded, so both notice formats, 322 and 671, are missing.
    GuiStandin gui({{{419, "TFTP Timeout"}}});
    char buf[96] = "untouched";
    EXPECT_EQ(GUI_getMissedCallDisplay(buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GUI_getMissedCallDisplay(buf, 9), 0);
}

TEST(GuiDictionary, TextsWithoutTheirNulAreCopiedBounded) {
    GuiStandin gui({});
    // Exactly the sizes of the two fields, which leaves no room for a NUL. A copy that looked for
    // one would run on into the bytes behind the field.
    const std::string english(48, 'E'), localized(96, 'L');
    gui.set_slot(0, 9, english, localized);  // both fields full, no NUL in either
    // Differs from slot 0 only in the 48th character, and has no translation.
    gui.set_slot(1, 10, english.substr(0, 47) + "e", "");

    char buf[200];
    memset(buf, 'X', sizeof buf);
    GUI_lookupPhraseByIndex(9, buf);
    // The last of the 96 places goes to the NUL, so 95 characters arrive. The English lookup below
    // does the same with 48 places and 47 characters.
    EXPECT_EQ(std::string(buf), std::string(95, 'L'));
    EXPECT_EQ(buf[96], 'X');
    memset(buf, 'X', sizeof buf);
    GUI_lookupEngPhraseByIndex(9, buf);
    EXPECT_EQ(std::string(buf), std::string(47, 'E'));
    EXPECT_EQ(buf[48], 'X');
    memset(buf, 'X', sizeof buf);
    // The English text goes into the 96-byte buffer of the translation here, so all 48 characters
    // fit, where GUI_lookupEngPhraseByIndex() gives 47.
    GUI_lookupPhraseByIndex(10, buf);  // no translation: the whole English field
    EXPECT_EQ(std::string(buf), english.substr(0, 47) + "e");
    EXPECT_EQ(by_text(english), std::string(95, 'L')) << "found by its 48 characters";
}

TEST(GuiDictionary, ABrokenIndexNeitherLeavesTheBlockNorLoops) {
    GuiStandin gui({builtin_phrases()});
    // Slot numbers beyond the table: id 2's bucket, "Acct"'s text bucket.
    const std::string acct = "Acct", neighbour = same_bucket_as(acct);
    size_t mark = Syslog::mark();
    // The entry is stored low byte first. The length is given because a string built from a
    // literal alone would stop at a zero byte, as in the entries poked further down.
    gui.poke(kIdIndex + 2 * 2, std::string("\x88\x13", 2));  // slot 5000
    EXPECT_EQ(by_index(2), "");
    EXPECT_TRUE(Syslog::wait_for(mark, "GUI dictionary: id index broken at bucket 2\n"));

    const size_t acct_bucket = kTextBuckets + 2 * text_bucket(acct);
    gui.poke(acct_bucket, std::string("\x60\xea", 2));  // slot 60000
    // The argument itself is returned, so this shows that a bad slot number is not followed and
    // the call still answers.
    EXPECT_EQ(by_text(acct), acct);

    // A chain that runs back into itself: slot 0 ("Acct") follows itself.
    gui.poke(acct_bucket, std::string("\x00\x00", 2));
    // The link of slot 0 is the first entry of the chain table. With the bucket also naming slot
    // 0, the walk goes from 0 to 0 without end.
    gui.poke(kChains, std::string("\x00\x00", 2));
    // Found at the first step, before the loop matters. The neighbour's text is in no slot yet, so
    // its lookup has to walk on until the library gives up.
    EXPECT_EQ(by_text(acct), "Acct");
    EXPECT_EQ(by_text(neighbour), neighbour) << "the walk ends although the chain does not";
    // A chain link beyond the table.
    gui.poke(kChains, std::string("\x40\x06", 2));  // slot 1600
    // The table has 1500 slots, so 1600 is outside it and the walk must stop there.
    EXPECT_EQ(by_text(neighbour), neighbour);

    // Adding to or removing from the broken chain leaves it as it is.
    gui.fill_slot(1499, 9999, neighbour, "");
    mark = Syslog::mark();
    insert(1499);
    remove(0);
    EXPECT_TRUE(Syslog::wait_for(mark, "GUI dictionary: text index broken at bucket"));
    // Slot 0 still heads the bucket, so the insert did not put 1499 in front and the remove did
    // not take 0 out.
    EXPECT_EQ(GuiStandin::u16_at(GuiStandin::block_bytes(), acct_bucket), 0u);
    // The id index is separate from the chains: 9999 - 8192 = 1807, and that bucket takes slot
    // 1499.
    EXPECT_EQ(by_index(9999), neighbour) << "the id index takes it all the same";

    // Slot numbers passed in outside the table do nothing.
    HeldBlock held;
    ASSERT_NE(held.get(), nullptr);
    // 1500 is the first number past the table, -1 lies below it, and 65535 is the value that marks
    // an empty entry. Nothing is compared afterwards, so the test passes if the calls return.
    GUI_insertDictLookup(held.get(), 1500);
    GUI_insertDictLookup(held.get(), -1);
    GUI_removeDictLookup(held.get(), 65535);
}
