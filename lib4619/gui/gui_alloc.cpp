// Zero-filling allocation for GUI-side code, serialised within the process,
// and the entry points kept for GUI-side callers.
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib4619/gui/messaging.h"

namespace {

// Constant-initialised: ready before any constructor runs.
std::mutex malloc_mutex;

}  // namespace

extern "C" {

L4619_API void *GUI_malloc(int size) noexcept {
    std::lock_guard lock(malloc_mutex);
    void *block = size >= 0 ? malloc(static_cast<size_t>(size)) : nullptr;
    if (!block) {
        syslog(LOG_ERR, "GUI_malloc failed: %d", size);
        return nullptr;
    }
    memset(block, 0, static_cast<size_t>(size));
    return block;
}

L4619_API void GUI_free(void *block) noexcept {
    std::lock_guard lock(malloc_mutex);
    if (!block) {
        syslog(LOG_ERR, "Free NULL pointer!");
        return;
    }
    free(block);
}

L4619_API void *GUI_realloc(void *block, int size) noexcept {
    std::lock_guard lock(malloc_mutex);
    // realloc to 0 bytes may free the block and return NULL: that would be a
    // failure that lost the caller's block, so it counts as a failure first.
    void *resized = size > 0 ? realloc(block, static_cast<size_t>(size)) : nullptr;
    if (!resized) {
        syslog(LOG_ERR, "Realloc failed: %d", size);
        return nullptr;
    }
    memset(resized, 0, static_cast<size_t>(size));
    return resized;
}

L4619_API void doZQDownKeys(void) noexcept {}
L4619_API void doBootStatus(void) noexcept {}
L4619_API void doDuplicatedIp(void) noexcept {}
L4619_API void doDuplicatedIpKeys(void) noexcept {}
L4619_API void ErrFileNotFound(void) noexcept {}
L4619_API void doSoftKeySelect(void) noexcept {}
L4619_API void doOnDial(void) noexcept {}

}  // extern "C"
