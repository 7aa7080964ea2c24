// The pure parts of the audio client: the number formatter and the request
// name table its look-ups walk.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "lib4619/calls/aud_event_table.h"
#include "lib4619/audio/audio_client.h"

TEST(AudioFormat, FourDecimalsOfAQuotient) {
    struct Case {
        int size;
        unsigned value, divisor;
        const char *text;
    } cases[] = {
        {16, 7, 2, "3.5000"},
        {16, 1, 3, "0.3333"},
        {16, 0, 5, "0.0000"},
        {16, 123456, 1000, "123.4560"},
        // The fraction's product wraps at 2^32: 999999 x 10000 leaves 1410055408.
        {16, 999999, 1000000, "0.1410"},
        // Both parts print as signed numbers.
        {16, UINT_MAX, 1, "-1.0000"},
        {4, 7, 2, "3.5"},  // cut to the buffer
        {1, 7, 2, ""},
    };
    for (const auto &c : cases) {
        char buffer[16];
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(formatFloatValue(buffer, c.size, c.value, c.divisor), buffer);
        EXPECT_STREQ(buffer, c.text) << c.value << "/" << c.divisor;
    }
}

TEST(AudioFormat, ADivisorOf0GivesAnEmptyText) {
    char buffer[16];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(formatFloatValue(buffer, sizeof buffer, 7, 0), buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(formatFloatValue(buffer, 0, 7, 2), buffer);
    EXPECT_EQ(formatFloatValue(nullptr, 16, 7, 2), nullptr);
}

TEST(AudEventTable, EveryRowHasANameAndACodeAndTheEndRowNeither) {
    // A look-up walks the table until the end row: one without code 0 at the
    // end, or with code 0 earlier, would run past it or stop short.
    std::set<std::string> names;
    for (int i = 0; i < AUD_EVENT_ROWS; ++i) {
        ASSERT_NE(audEventTable[i].name, nullptr) << i;
        EXPECT_STRNE(audEventTable[i].name, "") << i;
        EXPECT_NE(audEventTable[i].code, 0) << audEventTable[i].name;
        EXPECT_TRUE(names.insert(audEventTable[i].name).second)
            << "two rows named " << audEventTable[i].name;
    }
    EXPECT_STREQ(audEventTable[AUD_EVENT_ROWS].name, "");
    EXPECT_EQ(audEventTable[AUD_EVENT_ROWS].code, 0);
}
