// The call-state block: its creator and reset, the pointer pair, the single
// 32-bit values and the date and time templates.
#include <cstddef>
#include <cstring>

#include "lib4619/calls/calls_internal.h"

using l4619::calls::HeldCalls;
using l4619::calls::kCallBlock;
using l4619::store::kWord;

namespace {

// The caller picks the failure value. With 0 a failed read looks like a stored 0; with -1 the two
// can be told apart, as long as -1 is not itself stored.
int get_word(size_t offset, int failure) {
    int32_t value = 0;
    if (kCallBlock.get(kWord, static_cast<int>(offset), &value) != 0) return failure;
    return value;
}

int set_word(size_t offset, int value) {
    int32_t word = value;
    return kCallBlock.set(kWord, static_cast<int>(offset), &word);
}

// A template is read as its fixed field, not as a text: a field that lost its
// NUL must not run into the lists behind it.
int get_template(const char (GZELPVar::*field)[CALL_TEMPLATE_LEN + 1], char *dst) {
    if (!dst) return 0;
    // Clearing first serves both outcomes: a failed hold leaves 16 zero bytes, and a shorter
    // template gets its padding. The caller's buffer needs 16 bytes, not the field's 17.
    memset(dst, 0, CALL_TEMPLATE_LEN);
    HeldCalls block(kCallBlock);
    if (!block) return 0;
    const char *stored = (*block).*field;
    // A template of 8 characters copies 8 bytes and leaves 8 zeros; one of 16 fills dst without a
    // NUL, so callers must not treat dst as a terminated string.
    memcpy(dst, stored, strnlen(stored, CALL_TEMPLATE_LEN));
    return 1;
}

// Any kind other than 1, 2 and 4 bytes copies a text with its NUL.
constexpr int kText = 0;

// The text goes through a zeroed local buffer of 17 bytes, so it ends in a NUL whatever the caller
// passes: 20 characters are cut to the first 16, and byte 17 stays 0.
int set_template(size_t offset, const char *tmpl) {
    if (!tmpl) return -1;
    char text[CALL_TEMPLATE_LEN + 1] = {};
    memcpy(text, tmpl, strnlen(tmpl, CALL_TEMPLATE_LEN));
    // Bytes of a longer earlier template behind the new NUL do no harm, since get_template stops
    // at the first NUL.
    return kCallBlock.set(kText, static_cast<int>(offset), text);
}

}  // namespace

extern "C" {

int gSig3RegSeq = 0;

// Each successful call needs one releaseGZELPVarPointer. Until then, do not call the other
// functions here that take the block.
int getGZELPVarPointer(void **address, int *semid) noexcept {
    return kCallBlock.point(address, semid);
}

// Works only from the two values passed in, so hand back what getGZELPVarPointer stored.
int releaseGZELPVarPointer(void *address, int *semid) noexcept {
    return l4619::store::Block::release(address, semid);
}

int initGZELPVarStruct(void) noexcept {
    {
        // A block that survived a restart of its creator keeps its history.
        HeldCalls existing(kCallBlock);
        // Returning here leaves the whole block as it was, call state included; a caller that
        // wants idle values calls resetGZELPVarStruct itself.
        if (existing) return 1;
    }
    // The hold tried above has ended with its scope by now, so creation does not run inside it.
    if (kCallBlock.recreate() != 1) return 0;
    HeldCalls block(kCallBlock);
    // The history is loaded only into a block created just now. The result speaks for the block
    // alone: it is 1 even if this second hold fails and no history is loaded.
    if (block) l4619::calls::SIG3GUI_InitCallLogs(*block, "/etc/");
    return 1;
}

// One hold covers all the writes, so no other holder sees a half-reset state. Call lists,
// templates, basicView, the server names and the current line and call indexes are kept. The
// server getters return 0 afterwards, because addresses and ports are cleared. The result is 0
// even when the block could not be taken.
int resetGZELPVarStruct(void) noexcept {
    HeldCalls block(kCallBlock);
    if (!block) return 0;
    GZELPVar &b = *block;
    b.callState = CALL_STATE_IDLE;
    b.securityMode = 0;
    b.registerOk = 0;
    b.messageWaiting = 0;
    b.cfwdAll = 0;
    b.unicodeZQ = 0;
    memset(b.primaryLineNumber, 0, sizeof b.primaryLineNumber);
    memset(b.primaryLineText, 0, sizeof b.primaryLineText);
    memset(b.serverAddress, 0, sizeof b.serverAddress);
    memset(b.serverPort, 0, sizeof b.serverPort);
    memset(b.lineNumbers, 0, sizeof b.lineNumbers);
    memset(b.buttonDefs, 0, sizeof b.buttonDefs);
    memset(b.tvnAddress, 0, sizeof b.tvnAddress);
    memset(b.tvnPort, 0, sizeof b.tvnPort);
    return 0;
}

int getCurrentCallState(void) noexcept {
    int state = get_word(offsetof(GZELPVar, callState), CALL_STATE_IDLE);
    // A zero word counts as idle, so callers never see 0: a stored 0 gives 2, a stored 5 gives 5.
    return state == 0 ? CALL_STATE_IDLE : state;
}
int setCurrentCallState(int state) noexcept {
    return set_word(offsetof(GZELPVar, callState), state);
}

int getCurrentCallSecurityMode(void) noexcept {
    return get_word(offsetof(GZELPVar, securityMode), 0);
}
int setCurrentCallSecurityMode(int mode) noexcept {
    return set_word(offsetof(GZELPVar, securityMode), mode);
}

int SIG3_getRegisterOk(void) noexcept {
    return get_word(offsetof(GZELPVar, registerOk), 0);
}
int SIG3_setRegisterOk(int ok) noexcept {
    return set_word(offsetof(GZELPVar, registerOk), ok);
}

int getBasicView(void) noexcept {
    return get_word(offsetof(GZELPVar, basicView), 0);
}
int setBasicView(int view) noexcept {
    return set_word(offsetof(GZELPVar, basicView), view);
}

int getMessageWaiting(void) noexcept {
    // Failure is -1 here, so that an unreadable block is not taken for a stored 0.
    return get_word(offsetof(GZELPVar, messageWaiting), -1);
}
int setMessageWaiting(int on) noexcept {
    return set_word(offsetof(GZELPVar, messageWaiting), on);
}

int getCFwdAll(void) noexcept {
    return get_word(offsetof(GZELPVar, cfwdAll), 0);
}
int setCFwdAll(int on) noexcept {
    return set_word(offsetof(GZELPVar, cfwdAll), on);
}

int getUnicodeZQ(void) noexcept {
    return get_word(offsetof(GZELPVar, unicodeZQ), -1);
}
int setUnicodeZQ(int flag) noexcept {
    return set_word(offsetof(GZELPVar, unicodeZQ), flag);
}

int SIG3GUI_getDateTemplate(char *dst) noexcept {
    return get_template(&GZELPVar::dateTemplate, dst);
}
int SIG3GUI_getTimeTemplate(char *dst) noexcept {
    return get_template(&GZELPVar::timeTemplate, dst);
}

int SIG3GUI_setDateTemplate(const char *tmpl) noexcept {
    return set_template(offsetof(GZELPVar, dateTemplate), tmpl);
}
int SIG3GUI_setTimeTemplate(const char *tmpl) noexcept {
    return set_template(offsetof(GZELPVar, timeTemplate), tmpl);
}

}  // extern "C"
