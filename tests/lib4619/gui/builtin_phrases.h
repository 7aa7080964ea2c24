// The library's built-in phrase table as the GUI stand-in loads it.
#pragma once

#include "lib4619/gui/phrases.h"
#include "testbed/lib/gui_standin.h"

inline testbed::Phrases builtin_phrases() {
    testbed::Phrases rows;
    for (size_t i = 0; guiPhrases[i].id != 0; ++i)
        rows.emplace_back(guiPhrases[i].id, guiPhrases[i].text);
    return rows;
}
