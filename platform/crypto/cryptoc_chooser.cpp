// Choosers: the methods an operation may use, as NULL-terminated lists.
#include <cstdlib>
#include <cstring>

#include "platform/crypto/cryptoc_objects.h"

namespace cryptoc {

// The closing nullptr ends the walks in chooser_has and B_CreateSessionChooser; a new method goes
// before it.
const B_ALGORITHM_METHOD *const FixedChooser[] = {
    &AM_AES_CBC_ENCRYPT,
    &AM_AES_CBC_DECRYPT,
    &AM_SHA_RANDOM,
    &AM_RSA_KEY_GEN,
    &AM_SHA,
    &AM_RSA_CRT_ENCRYPT,
    nullptr,
};

// Compares addresses, not names, so a copy of a method's struct does not match. A null chooser has
// no methods.
bool chooser_has(B_ALGORITHM_CHOOSER chooser, const B_ALGORITHM_METHOD &method) {
    if (!chooser) return false;
    for (; *chooser; ++chooser)
        if (*chooser == &method) return true;
    return false;
}

int B_CreateSessionChooser(B_ALGORITHM_CHOOSER fixed, B_ALGORITHM_CHOOSER *session, void **state) {
    if (!fixed || !session || !state) return BE_ARGUMENT;
    size_t n = 0;
    while (fixed[n]) ++n;
    // The copy is the state; the chooser points into it.
    auto *copy =
        static_cast<const B_ALGORITHM_METHOD **>(calloc(n + 1, sizeof(const B_ALGORITHM_METHOD *)));
    if (!copy) return BE_ALLOC;
    // Copies the methods alone: calloc has already zeroed the slot after them, which ends the
    // list. FixedChooser's 6 methods take 7 slots.
    memcpy(copy, fixed, n * sizeof *copy);
    *state = copy;
    *session = copy;
    return 0;
}

// The state owns the memory and the session chooser only points into it, so just the state is
// freed.
void B_FreeSessionChooser(B_ALGORITHM_CHOOSER *session, void **state) {
    if (session) *session = nullptr;
    if (!state) return;
    free(*state);
    *state = nullptr;
}

int B_CreateHardwareChooser(B_ALGORITHM_CHOOSER, B_ALGORITHM_CHOOSER *, const void *) {
    return BE_HARDWARE;
}

void B_FreeHardwareChooser(B_ALGORITHM_CHOOSER *hardware) {
    if (hardware) *hardware = nullptr;
}

}  // namespace cryptoc
