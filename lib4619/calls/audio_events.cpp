// Audio events by name to the audio server's FIFO: the older interface, a
// one-way frame where the audio client (lib4619/audio) asks on a queue.
#include <cstdio>

#include "lib4619/calls/call_processing.h"
#include "lib4619/calls/cp_internal.h"

using namespace l4619::calls;

extern "C" int AUD_handleEvent_old(const char *name, int value1, int value2, int value3) noexcept {
    int code = aud_event_code(name);
    if (code == 0) return 0;
    printf("GUI/AUD Event = %s: %d %d %d\n", name, value1, value2, value3);
    AudioEventMessage m{};
    m.word0 = audio_event_word0(static_cast<uint8_t>(code));
    m.value1 = value1;
    m.value2and3 =
        (static_cast<uint32_t>(value2) & 0xFFFF) + 65536u * static_cast<uint32_t>(value3);
    send_audio_event(m);
    return 1;
}
