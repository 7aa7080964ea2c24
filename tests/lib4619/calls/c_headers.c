/* The call headers are C headers: this file compiles them as C (for the host
 * and, in the armel build, for the handset), their layout assertions
 * included. */
#include "lib4619/calls/aud_event_table.h"
#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_processing.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/calls/gui_event_table.h"

int calls_headers_compile_as_c(void) {
    return (int)(sizeof(GZELPVar) + sizeof(CallProcessingMessage) + sizeof(AudioEventMessage));
}
