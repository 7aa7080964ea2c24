// The two event-name tables and their look-up indexes. The indexes are held
// to the rule they stand for, written out as the plain scan over the rows
// (the first row whose name begins the event, letters folded; the row whose
// name is the audio name, exactly), over every row's name in the forms an
// event takes and a few thousand strings made of the names' pieces. Each text
// lies at the very end of its own allocation, so a look-up that read past it
// would stop the test under AddressSanitizer.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lib4619/calls/aud_event_table.h"
#include "lib4619/calls/event_index.h"
#include "lib4619/calls/gui_event_table.h"

using namespace l4619::calls;

namespace {

// A text in an allocation of exactly its size.
class Exact {
  public:
    explicit Exact(const std::string &text) : bytes_(new char[text.size() + 1]) {
        memcpy(bytes_.get(), text.c_str(), text.size() + 1);
    }
    const char *get() const { return bytes_.get(); }

  private:
    std::unique_ptr<char[]> bytes_;
};

PrefixMatch reference_gui(const std::string &event) {
    for (int i = 0; i < GUI_EVENT_ROWS; ++i) {
        size_t n = strlen(guiEventTable[i].name);
        if (strncasecmp(event.c_str(), guiEventTable[i].name, n) == 0) return {i, n};
    }
    return {-1, 0};
}

int reference_aud(const std::string &name) {
    for (int i = 0; i < AUD_EVENT_ROWS; ++i)
        if (name == audEventTable[i].name) return i;
    return -1;
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each name as it stands, in other cases, with the suffixes events carry,
// cut short, and run into the next row's name.
template <typename Row>
std::vector<std::string> forms(const Row *rows, int count) {
    std::vector<std::string> out = {"", "_", "7", "\xC4\xD6", "ZQSK", "ZQSK_", "KEY_", "AUD_"};
    for (int i = 0; i < count; ++i) {
        std::string n = rows[i].name;
        std::string next = rows[(i + 1) % count].name;
        for (const std::string &f :
             {n, lower(n), upper(n), n + "7", n + "_12", n + "-3", n + " 4", n + "VIEW", n + next,
              n.substr(0, n.size() - 1), n.substr(0, 1), n + "\xC4"})
            out.push_back(f);
    }
    return out;
}

// Strings of name pieces: what a prefix walk must tell apart.
std::vector<std::string> pieces_of(const std::vector<std::string> &names, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> out;
    for (int i = 0; i < 5000; ++i) {
        std::string s;
        int parts = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < parts; ++p) {
            const std::string &n = names[random() % names.size()];
            size_t from = random() % n.size(), len = random() % (n.size() - from + 1);
            s += n.substr(from, len);
        }
        if (random() % 2) s = lower(s);
        out.push_back(s);
    }
    return out;
}

template <typename Row>
std::vector<std::string> names_of(const Row *rows, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(rows[i].name);
    return out;
}

}  // namespace

TEST(EventTables, EachHoldsItsRowsThenTheEndRow) {
    for (int i = 0; i < GUI_EVENT_ROWS; ++i) {
        ASSERT_NE(guiEventTable[i].name, nullptr) << i;
        EXPECT_STRNE(guiEventTable[i].name, "") << i;
        EXPECT_NE(guiEventTable[i].code, 0) << guiEventTable[i].name;
    }
    EXPECT_STREQ(guiEventTable[GUI_EVENT_ROWS].name, "");
    EXPECT_EQ(guiEventTable[GUI_EVENT_ROWS].code, 0);
    EXPECT_STREQ(guiEventTable[0].name, "KEY_SPEAKER");
    EXPECT_STREQ(guiEventTable[121].name, "ZQSK_");
    EXPECT_EQ(guiEventTable[121].code, 123);
    EXPECT_STREQ(guiEventTable[122].name, "SET_PREDIAL");
    EXPECT_STREQ(audEventTable[0].name, "AUD_SetState");
    EXPECT_STREQ(audEventTable[106].name, "AUD_FIPS_TEST");
    EXPECT_EQ(audEventTable[106].code, 115);
}

TEST(EventTables, EveryRowIsFoundByItsOwnName) {
    // A row that an earlier, shorter name shadows could never be sent.
    for (int i = 0; i < GUI_EVENT_ROWS; ++i) {
        Exact name(guiEventTable[i].name);
        PrefixMatch m = first_prefix_row(kGuiEventIndex, name.get());
        EXPECT_EQ(m.row, i) << guiEventTable[i].name;
        EXPECT_EQ(m.length, strlen(guiEventTable[i].name)) << guiEventTable[i].name;
    }
    std::set<std::string> distinct;
    for (int i = 0; i < AUD_EVENT_ROWS; ++i) {
        Exact name(audEventTable[i].name);
        EXPECT_EQ(exact_row(kAudEventIndex, name.get()), i) << audEventTable[i].name;
        distinct.insert(audEventTable[i].name);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(AUD_EVENT_ROWS));
}

TEST(EventTables, GuiIndexFindsWhatTheScanFinds) {
    std::vector<std::string> texts = forms(guiEventTable, GUI_EVENT_ROWS);
    for (const std::string &s : pieces_of(names_of(guiEventTable, GUI_EVENT_ROWS), 4619))
        texts.push_back(s);
    size_t matched = 0;
    for (const std::string &text : texts) {
        Exact exact(text);
        PrefixMatch want = reference_gui(text), got = first_prefix_row(kGuiEventIndex, exact.get());
        ASSERT_EQ(got.row, want.row) << '"' << text << '"';
        ASSERT_EQ(got.length, want.length) << '"' << text << '"';
        matched += got.row >= 0;
    }
    // Both outcomes well represented, or the comparison says little.
    EXPECT_GT(matched, 1000u);
    EXPECT_GT(texts.size() - matched, 1000u);
}

TEST(EventTables, AudIndexFindsWhatTheScanFinds) {
    std::vector<std::string> texts = forms(audEventTable, AUD_EVENT_ROWS);
    for (const std::string &s : pieces_of(names_of(audEventTable, AUD_EVENT_ROWS), 107))
        texts.push_back(s);
    size_t matched = 0;
    for (const std::string &text : texts) {
        Exact exact(text);
        ASSERT_EQ(exact_row(kAudEventIndex, exact.get()), reference_aud(text))
            << '"' << text << '"';
        matched += reference_aud(text) >= 0;
    }
    EXPECT_GE(matched, static_cast<size_t>(AUD_EVENT_ROWS));
}

TEST(EventTables, ALookUpOfNothingFindsNothing) {
    EXPECT_EQ(first_prefix_row(kGuiEventIndex, nullptr).row, -1);
    EXPECT_EQ(exact_row(kAudEventIndex, nullptr), -1);
    EXPECT_EQ(exact_row(kAudEventIndex, ""), -1);
}
