// Messages to the GUI's FIFO: texts, the idle and initial cards, status
// prompts and the notices of dynamic cards stored in the GUI block.
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/gui/gui_block_internal.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/gui/phrase_format.h"
#include "lib4619/store/fifo.h"

namespace {

using l4619::gui::HeldGui;
using l4619::gui::kGuiBlock;

constexpr const char *kGuiFifo = "/var/tmp/XMLMSG";
// The payload is counted in 4-byte words, so the 112-byte prompt makes 28; the assertion stops the
// build if the struct's size drifts from that.
constexpr int kPromptWords = sizeof(StatusPromptMessage) / 4;
static_assert(kPromptWords == 28);

// The prompt durations the id forms map before sending.
unsigned prompt_duration(int duration, bool map_minus_one) {
    // Example: -1 becomes 0 when map_minus_one is set. Otherwise it turns into 4294967295 here,
    // which SendStatusPromptMsgToGui caps to 255.
    if (duration == 0) return 3;
    if (duration == -1 && map_minus_one) return 0;
    return static_cast<unsigned>(duration);
}

}  // namespace

extern "C" {

L4619_API int SendMsgToGuiNamedQ(const char *fifoPath, int type, const char *text) noexcept {
    size_t length = text ? strlen(text) : 0;
    if (length > FIFO_MAX_WORDS * 4u) {
        syslog(LOG_ERR, "SendMsgToGuiNamedQ: text of %zu bytes is too long\n", length);
        return -1;
    }
    // Rounds up to whole words: "card=idle" has 9 bytes, so (9 + 3) / 4 gives 3 words, the last
    // three bytes zero.
    int count = static_cast<int>((length + 3) / 4);
    // The text's bytes padded with zeros to whole words: no terminator when
    // the length is a multiple of 4, the reader's buffer supplies it.
    int *words = nullptr;
    // A null text and an empty one both leave count at 0 and words null, so the message goes out
    // with its type alone.
    if (count > 0) {
        words = static_cast<int *>(calloc(static_cast<size_t>(count), 4));
        if (!words) return -1;
        memcpy(words, text, length);
    }
    int rc = fifoNameSend(fifoPath, type & 0xFFFF, count, words, 0);
    free(words);
    // Any failure of the send is folded into -1 here, whereas the status prompt functions hand
    // back fifoNameSend's own result.
    return rc == 0 ? 0 : -1;
}

L4619_API int doIdle(void) noexcept {
    return SendMsgToGuiNamedQ(kGuiFifo, 52, "card=idle");
}

L4619_API int doInitCard(void) noexcept {
    return SendMsgToGuiNamedQ(kGuiFifo, 52, "card=init&amp;hlogin=1");
}

L4619_API int SendStatusPromptMsgToGui(unsigned char kind, unsigned param, unsigned char flag,
                                       unsigned duration, unsigned char level,
                                       const char *text) noexcept {
    // Zeroed first because the whole struct is sent: the reserved bytes and the unused tail of
    // text must go out as zeros.
    StatusPromptMessage prompt{};
    prompt.kind = kind;
    prompt.level = level;
    prompt.duration = static_cast<uint16_t>(duration > 255 ? 255 : duration);
    prompt.param = param;
    prompt.flags = flag != 0 ? 0xFFFFFFFFu : 0xFFFF0000u;
    // The bound keeps a longer text from running into the reserved bytes; a null text sends an
    // empty prompt.
    if (text) memcpy(prompt.text, text, strnlen(text, sizeof prompt.text));
    int words[kPromptWords];
    // Copied rather than cast, since reading the struct through an int pointer would break the
    // aliasing rules.
    memcpy(words, &prompt, sizeof prompt);
    return fifoNameSend(kGuiFifo, GUI_MSG_STATUS_PROMPT, kPromptWords, words, 0);
}

L4619_API int SendStatusPromptIdToGui(unsigned char kind, unsigned param, unsigned char flag,
                                      int duration, unsigned char level, int phraseId) noexcept {
    unsigned sent_duration = prompt_duration(duration, true);
    char text[GUI_LOCALIZED_LEN];
    GUI_lookupPhraseByIndex(phraseId, text);
    if (text[0] == '\0') return -1;
    return SendStatusPromptMsgToGui(kind, param, flag, sent_duration, level, text);
}

L4619_API int SendStatusPromptIdToGui2(unsigned char kind, unsigned param, unsigned char flag,
                                       int duration, unsigned char level, int phraseId,
                                       ...) noexcept {
    // Unlike SendStatusPromptIdToGui, -1 is not mapped to 0 here, so it ends up as the longest
    // duration, 255.
    unsigned sent_duration = prompt_duration(duration, false);
    char phrase[GUI_LOCALIZED_LEN];
    GUI_lookupPhraseByIndex(phraseId, phrase);
    const char *format = l4619::gui::checked_format(phraseId, phrase);
    if (format[0] == '\0') return -1;
    // At most 94 characters and the terminator.
    char text[GUI_LOCALIZED_LEN] = {};
    va_list args;
    va_start(args, phraseId);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The phrase is the format by design; checked_format let through only
    // the conversions of its English text, which the caller's arguments fit.
    int n = vsnprintf(text, GUI_LOCALIZED_LEN - 1, format, args);
#pragma GCC diagnostic pop
    va_end(args);
    // vsnprintf returns the untruncated length, so a text that was cut still counts as success and
    // is sent; only an error or empty output stops here.
    if (n <= 0 || text[0] == '\0') return -1;
    return SendStatusPromptMsgToGui(kind, param, flag, sent_duration, level, text);
}

L4619_API void postDynamicCard(char *cardText, int type) noexcept {
    size_t length = cardText ? strlen(cardText) : 0;
    syslog(LOG_DEBUG, "Dynamic:%d %d", type, static_cast<int>(length));
    const bool card = type == GUI_MSG_DYNAMIC_CARD;
    // An oversized card is cut to leave room for its terminator and is still posted, not rejected.
    if (card && length > GUI_CARD_LEN - 1) {
        syslog(LOG_ERR, "card overflow:%d", static_cast<int>(length));
        length = GUI_CARD_LEN - 1;
    } else if (!card && length > GUI_KEYCARD_LEN - 1) {
        syslog(LOG_ERR, "keycard overflow:%d", static_cast<int>(length));
        length = GUI_KEYCARD_LEN - 1;
    }
    {
        HeldGui block(kGuiBlock);
        if (!block) {
            syslog(LOG_ERR, "# postDynamic error!\n");
            return;
        }
        char *field = card ? block->dynamicCard : block->dynamicKeyCard;
        // With a null or empty cardText nothing is copied, and the terminator alone clears the
        // field.
        if (length > 0) memcpy(field, cardText, length);
        field[length] = '\0';
    }
    // Sent only after the inner scope has released the block, so a reader woken by the message
    // finds the complete card and need not wait for this lock. A failed send is ignored and the
    // card stays stored.
    SendMsgToGuiNamedQ(kGuiFifo, type, nullptr);
}

}  // extern "C"
