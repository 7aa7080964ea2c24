// The GUI block's accessor family and its state bytes.
#include <cstddef>
#include <cstdint>

#include "lib4619/device/porting.h"
#include "lib4619/gui/gui_block_internal.h"

namespace {

using l4619::gui::kGuiBlock;
using l4619::store::kByte;

// One state byte as 0..255, or the getter's failure value.
int get_byte(size_t offset, int failure) {
    uint8_t value = 0;
    // value counts only when the read succeeds. A failure of -1 stays distinct from every byte
    // value, while a failure of 0 looks like a stored 0.
    if (kGuiBlock.get(kByte, static_cast<int>(offset), &value) != 0) return failure;
    return value;
}

int set_byte(size_t offset, int value) {
    // Keeps the low 8 bits: 256 is stored as 0 and -1 as 255, which the getters then return as
    // 255.
    uint8_t byte = static_cast<uint8_t>(value);
    return kGuiBlock.set(kByte, static_cast<int>(offset), &byte);
}

}  // namespace

extern "C" {

L4619_API int getGGuiVarPoint(void **address, int *semid) noexcept {
    return kGuiBlock.point(address, semid);
}

// Works from the caller's pair alone, so both values must be those that getGGuiVarPoint filled in.
L4619_API int releaseGGuiVarPoint(void *address, int *semid) noexcept {
    return l4619::store::Block::release(address, semid);
}

L4619_API int getGGuiVarVal(int kind, int offset, void *dst) noexcept {
    return kGuiBlock.get(kind, offset, dst);
}

L4619_API int setGGuiVarVal(int kind, int offset, const void *src) noexcept {
    return kGuiBlock.set(kind, offset, src);
}

// A failed read makes ConvertString2UTF8 treat the text as Latin-1.
L4619_API unsigned GUI_getLanguage(void) noexcept {
    return static_cast<unsigned>(get_byte(offsetof(GGuiVar, language), 0));
}
L4619_API int GUI_setLanguage(int language) noexcept {
    return set_byte(offsetof(GGuiVar, language), language);
}

L4619_API int GUI_getMuteStatus(void) noexcept {
    return get_byte(offsetof(GGuiVar, muteStatus), -1);
}
L4619_API int GUI_setMuteStatus(int muteStatus) noexcept {
    return set_byte(offsetof(GGuiVar, muteStatus), muteStatus);
}

L4619_API int GUI_getKeypadLockStatus(void) noexcept {
    return get_byte(offsetof(GGuiVar, keypadLock), -1);
}
L4619_API int GUI_setKeypadLock(int keypadLock) noexcept {
    return set_byte(offsetof(GGuiVar, keypadLock), keypadLock);
}

L4619_API int GUI_getDefaultAudioPath(void) noexcept {
    return get_byte(offsetof(GGuiVar, defaultAudioPath), -1);
}

L4619_API int GUI_setOutOfRangeFlag(int flag) noexcept {
    // Masked as set_byte will cut it, so the message shows the byte to be stored. It is printed
    // before the write and so appears even if that fails.
    nprintf("SetOOR: %d\n", flag & 0xFF);
    return set_byte(offsetof(GGuiVar, outOfRange), flag);
}
L4619_API int GUI_getOutOfRangeFlag(void) noexcept {
    return get_byte(offsetof(GGuiVar, outOfRange), 0);
}

// Any non-zero byte makes the phrase look-ups by id in dictionary.cpp answer 171 to 173 with the
// texts of 2 to 4.
L4619_API int GUI_setUseZQX(int useExpressServer) noexcept {
    return set_byte(offsetof(GGuiVar, useZQX), useExpressServer);
}
L4619_API int GUI_getUseZQX(void) noexcept {
    return get_byte(offsetof(GGuiVar, useZQX), 0);
}

}  // extern "C"
