#include <syslog.h>

#include <cstdio>

#include "fetchd/trust.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/gui/phrase_format.h"

namespace fetchd {

namespace {

constexpr int kNoticeTextSize = 300;
constexpr unsigned char kPromptKind = 5;
constexpr unsigned kPromptParam = 0x90001;
constexpr int kPromptSeconds = 3;

}  // namespace

void sendGuiStatusMessage(int phraseId, const char *text) {
    char phrase[kNoticeTextSize] = {};
    char notice[kNoticeTextSize] = {};
    GUI_lookupPhraseByIndex(phraseId, phrase);
    // The dictionary lives in shared memory any process may write: its text
    // is a format only when it asks for what the built-in phrase asks for.
    const char *format = l4619::gui::checked_format(phraseId, phrase);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(notice, sizeof notice, format, text);
#pragma GCC diagnostic pop
    syslog(LOG_DEBUG, "Sending message to GUI %s", notice);
    GUI_AddStatusMessage(0, notice);
    SendStatusPromptIdToGui2(kPromptKind, kPromptParam, 0, kPromptSeconds, 0, phraseId, text);
}

}  // namespace fetchd
