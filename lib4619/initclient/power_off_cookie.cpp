// The power-off cookie, left for the boot loader before init is asked to
// shut the handset down.
#include "lib4619/device/kernel.h"
#include "lib4619/initclient/init_client.h"

extern "C" L4619_API int SetPowerOffCookie(void) noexcept {
    return SetCookie("bl_action", 2);
}
