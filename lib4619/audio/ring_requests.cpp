// Ringing and ring files, with the status LED and the ring state that go
// with them.
#include <syslog.h>

#include <cstring>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "lib4619/audio/ring_state.h"
#include "lib4619/audio/text_payloads.h"

extern "C" {
// Exported under its plain C name. Use set_ring_state and ring_state for it, because a direct
// access would bypass the atomic load and store.
L4619_API int ringState = AUD_RING_NONE;
L4619_API int ringType = 0;
}

namespace {

using l4619::audio::set_ring_state;

// These two are event codes handed straight to the transport, without the audEventTable lookup
// that named requests go through.
constexpr int kRingStart = 17;
constexpr int kRingPlay = 89;

// State and LED change before the request goes out, so they show a stopped ring whether or not the
// server receives it.
int stop_ring() {
    set_ring_state(AUD_RING_NONE);
    LED_Set_Status_Color(0, 0, 2, 0);
    return AUD_handleEvent("AUD_RING_STOP", 0, 0, 0);
}

}  // namespace

extern "C" {

// The LED is left as it is, unlike in AUD_Ring_Start.
L4619_API int AUD_MT_StartRinger(void) noexcept {
    set_ring_state(AUD_RING_RINGING);
    return AUD_handleEvent("AUD_StartRinger", 0, 0, 0);
}

L4619_API int AUD_Ring_Stop(void) noexcept {
    return stop_ring();
}
L4619_API int AUD_MT_StopRinger(void) noexcept {
    return stop_ring();
}

L4619_API int AUD_Ring_Start(int byte, const char *file) noexcept {
    // A name the server could not take starts nothing, not even the LED.
    if (!l4619::audio::tone_name_fits("AUD_Ring_Start", file)) return -1;
    set_ring_state(AUD_RING_RINGING);
    LED_Set_Status_Color(0, 5, 0, 0);
    // Only the low eight bits of byte are sent. A name of 5 characters makes 8 bytes: the byte,
    // the name and two zeros.
    return l4619::audio::send_byte_and_text("AUD_Ring_Start", kRingStart, byte, file);
}

// A null name returns before the state changes. There is no length limit here as in
// AUD_Ring_Start: an overlong name is cut on its way out.
L4619_API int AUD_Ring_Play(const char *file) noexcept {
    if (!file) return -1;
    set_ring_state(AUD_RING_PLAYING);
    syslog(LOG_NOTICE, "AUD Event = AUD_RING_PLAY len %d file %s \n",
           static_cast<int>(strlen(file)), file);
    return l4619::audio::send_text(kRingPlay, file);
}

L4619_API int LD_getRingState(void) noexcept {
    return l4619::audio::ring_state();
}

L4619_API int LD_getRingType(void) noexcept {
    return __atomic_load_n(&ringType, __ATOMIC_RELAXED);
}

// The value returned is the new type, not the one it replaces.
L4619_API int LD_setRingType(int type) noexcept {
    __atomic_store_n(&ringType, type, __ATOMIC_RELAXED);
    return type;
}

}  // extern "C"
