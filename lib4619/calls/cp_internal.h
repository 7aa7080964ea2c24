// What the call-processing bridge's modules share: the two FIFOs and the
// sends onto them (the table look-ups are in event_index.h).
#pragma once

#include <cstdint>

#include "lib4619/calls/call_processing.h"
#include "lib4619/calls/event_index.h"

namespace l4619::calls {

inline constexpr char kCallProcessingFifo[] = "/var/tmp/skcpque";
inline constexpr char kAudioEventFifo[] = "/var/tmp/audevque";

// Word 0 of a GUI event, computed unsigned: a parameter of 128 and more sets
// the top bit, which a signed sum would overflow into.
constexpr uint32_t gui_event_word0(uint8_t code, uint8_t parameter) {
    return CP_MSG_GUI_EVENT + 65536u * code + 16777216u * parameter;
}
constexpr uint32_t audio_event_word0(uint8_t code) {
    return AUD_EVENT_MSG_KIND + 65536u * code;
}
static_assert(gui_event_word0(53, 5) == 0x05350009u, "a softkey with its instance");
static_assert(gui_event_word0(255, 255) == 0xFFFF0009u, "the largest word 0, top bit set");
static_assert(audio_event_word0(22) == 0x160014u, "AUD_MUTE");

// Sends the first words of message as one frame whose type is word 0: the
// result of fifoNameSend (a missing reader is logged there).
int send_to_call_processing(const CallProcessingMessage &message, int words = CP_MSG_WORDS);
int send_audio_event(const AudioEventMessage &message);

}  // namespace l4619::calls
