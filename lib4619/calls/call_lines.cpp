// Lines: the primary line, the six line numbers and their button
// definitions, and the current call and line indexes. Numbers and texts are
// fixed fields, NUL-padded and without a NUL when full, copied whole.
#include <cstring>

#include "lib4619/calls/calls_internal.h"

using l4619::calls::copy_fixed;
using l4619::calls::HeldCalls;
using l4619::calls::kCallBlock;

namespace {

// Keeps the index inside the six-element line arrays; callers test it before taking the block, so
// a bad line fails without touching shared state.
bool valid_line(int line) {
    return line >= 0 && line < CALL_LINE_COUNT;
}

// The member pointer picks which index field is read, so both getters share one path. On failure
// *index is left as it was.
int get_index(uint16_t GZELPVar::*field, short *index) {
    if (!index) return -1;
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    *index = static_cast<short>((*block).*field);
    return 0;
}

// Only the low 16 bits of index count, and a value above highest (inclusive) is dropped while the
// call still returns 0. With highest 5, 6 leaves the field alone and 0x10002 stores 2.
int set_index(uint16_t GZELPVar::*field, unsigned index, unsigned highest) {
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    auto low = static_cast<uint16_t>(index);
    if (low <= highest) (*block).*field = low;
    return 0;
}

}  // namespace

extern "C" {

int getPrimaryLineNumber(char *number, char *text) noexcept {
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    // Either destination may be null to skip it. A full field arrives without a NUL, so callers
    // must bound their reads by the field length.
    if (number) copy_fixed(number, block->primaryLineNumber, CALL_LINE_NUMBER_LEN);
    if (text) copy_fixed(text, block->primaryLineText, CALL_LINE_TEXT_LEN);
    return 0;
}

int setPrimaryLineNumber(const char *number, const char *text) noexcept {
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    copy_fixed(block->primaryLineNumber, number, CALL_LINE_NUMBER_LEN);
    copy_fixed(block->primaryLineText, text, CALL_LINE_TEXT_LEN);
    return 0;
}

int getMultiLineNumber(int line, char *dst) noexcept {
    if (!valid_line(line)) return -1;
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    if (dst) copy_fixed(dst, block->lineNumbers[line], CALL_LINE_NUMBER_LEN);
    return 0;
}

int setMultiLineNumber(int line, const char *number) noexcept {
    if (!valid_line(line)) return -1;
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    copy_fixed(block->lineNumbers[line], number, CALL_LINE_NUMBER_LEN);
    return 0;
}

int getMultiLineButtonDef(int line) noexcept {
    if (!valid_line(line)) return -1;
    HeldCalls block(kCallBlock);
    // A stored definition of -1 reads the same as a failure, since the setter accepts any int.
    return block ? block->buttonDefs[line] : -1;
}

int setMultiLineButtonDef(int line, int def) noexcept {
    if (!valid_line(line)) return -1;
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    block->buttonDefs[line] = def;
    return 0;
}

int cleanAllLineNumber(void) noexcept {
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    for (int line = 0; line < CALL_LINE_COUNT; ++line) {
        // One NUL empties the number as text; the bytes behind it stay until setMultiLineNumber
        // rewrites the field. The primary line is not touched.
        block->lineNumbers[line][0] = '\0';
        block->buttonDefs[line] = 0;
    }
    return 0;
}

int SIG3GUI_getCurrCallIndex(short *index) noexcept {
    return get_index(&GZELPVar::currCallIndex, index);
}
int SIG3GUI_getCurrLineIndex(short *index) noexcept {
    return get_index(&GZELPVar::currLineIndex, index);
}

int SIG3GUI_setCurrCallIndex(unsigned index) noexcept {
    return set_index(&GZELPVar::currCallIndex, index, CALL_MAX_CALL_INDEX);
}
int SIG3GUI_setCurrLineIndex(unsigned index) noexcept {
    // The limit is inclusive, hence the count less one.
    return set_index(&GZELPVar::currLineIndex, index, CALL_LINE_COUNT - 1);
}

}  // extern "C"
