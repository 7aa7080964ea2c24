// The process's ring state, written by the ring and stream requests.
#pragma once

#include "lib4619/audio/audio_requests.h"

namespace l4619::audio {

// Plain per-process integers that any thread may write: atomic accesses keep
// each read and write whole.
inline void set_ring_state(int state) {
    __atomic_store_n(&ringState, state, __ATOMIC_RELAXED);
}
inline int ring_state() {
    return __atomic_load_n(&ringState, __ATOMIC_RELAXED);
}

}  // namespace l4619::audio
