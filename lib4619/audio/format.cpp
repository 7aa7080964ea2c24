// A fixed-point value as text with four decimals.
#include <syslog.h>

#include <cstdio>

#include "lib4619/audio/audio_client.h"

extern "C" {

L4619_API char *formatFloatValue(char *buffer, int size, unsigned value,
                                 unsigned divisor) noexcept {
    if (!buffer || size <= 0) return buffer;
    if (divisor == 0) {
        syslog(LOG_ERR, "formatFloatValue: divisor 0 for %u\n", value);
        buffer[0] = '\0';
        return buffer;
    }
    // Unsigned 32-bit throughout, the fraction's product wrapping as it
    // always has; both parts are printed as signed numbers.
    unsigned whole = value / divisor;
    unsigned fraction = (value % divisor) * 10000u / divisor;
    snprintf(buffer, static_cast<size_t>(size), "%d.%04d", static_cast<int>(whole),
             static_cast<int>(fraction));
    return buffer;
}

}  // extern "C"
