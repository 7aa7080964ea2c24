/* The device-state block the event manager keeps: GPIO words and the battery
 * level, shared by every handset process. */
#ifndef LIB4619_DEVICE_DEVICE_STATE_H
#define LIB4619_DEVICE_DEVICE_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

/* The block's layout; every field is read and written as one 4-byte value. */
typedef struct GEvmgrVar {
    int32_t gpio[4];
    int32_t batteryLevel;
} GEvmgrVar;

L4619_BEGIN_DECLS

/* type 0: charger connected (1) or not (0); 1: USB cable in (3) or not (2);
 * 2: docked (0) or not (1), these from the power-management status; 3: GPIO
 * word 3 of the block. -1 for another type or when the reading fails. */
L4619_API int getGPIOStat(unsigned type) L4619_NOEXCEPT;
/* Writes GPIO word type (0 to 3): 0, or -1 for another type or a failure. */
L4619_API int setGPIOStat(unsigned type, int value) L4619_NOEXCEPT;
/* Writes and reads the battery level word; 0 or -1, and the level or -1. */
L4619_API int setBatteryLevel(int level) L4619_NOEXCEPT;
L4619_API int getBatteryLevel(void) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(GEvmgrVar) == 20);
static_assert(offsetof(GEvmgrVar, gpio) == 0);
static_assert(offsetof(GEvmgrVar, gpio[3]) == 12);
static_assert(offsetof(GEvmgrVar, batteryLevel) == 16);
#endif

#endif
