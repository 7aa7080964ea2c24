/* The timers' headers are C headers: this file compiles them as C (for the
 * host and, in the armel build, for the handset). */
#include "lib4619/timers/app_timers.h"
#include "lib4619/timers/dsp_timers.h"

int timers_headers_compile_as_c(void) {
    return (int)sizeof(TimerControlBlock);
}
