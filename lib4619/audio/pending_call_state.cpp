// PENDING: removed when the call-state block is on main.
#include "lib4619/audio/pending_call_state.h"

extern "C" int getCurrentCallState(void) noexcept {
    return 2;
}
