/* The audio client's headers are C headers: this file compiles them as C
 * (for the host and, in the armel build, for the handset), layout
 * assertions included. */
#include "lib4619/calls/aud_event_table.h"
#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"

int audio_headers_compile_as_c(void) { return (int)sizeof(AudioRequest) + (int)sizeof(GAudioVar); }
