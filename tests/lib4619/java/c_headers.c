/* The Java bridge's headers are C headers: this file compiles them as C
 * (for the host and, in the armel build, for the handset). */
#include "lib4619/java/jvm_commands.h"
#include "lib4619/java/jvm_display.h"
#include "lib4619/java/midlet_state.h"

int java_headers_compile_as_c(void) {
    return JWC_CMD_SIZE + (int)sizeof(MidletStateTable) + (int)sizeof(JvmKeyEvent);
}
