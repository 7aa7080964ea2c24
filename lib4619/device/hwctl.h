/* Hardware control through the power-management device "/dev/TPS" and the
 * frame buffer "/dev/fb0": charger, USB and dock state, vibrator, LEDs,
 * power switches, display power, the boot flag and the WLAN power mode.
 * Each call opens the device, issues one driver request and closes it again.
 * Some names keep their historical spelling: callers link against them. */
#ifndef LIB4619_DEVICE_HWCTL_H
#define LIB4619_DEVICE_HWCTL_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

/* The four-word argument most power-management requests take (zeroed first). */
typedef struct TpsRequestWords {
    int32_t word[4];
} TpsRequestWords;

/* Power-management request numbers. */
enum {
    TPS_SET_BOOT_FLAG = 16, /* one word: 1 or 0 */
    TPS_GET_BOOT_FLAG = 17, /* one word, filled: 0 or 1 */
    TPS_GET_STATUS = 18,    /* four words, word 0 filled with the status bits */
    TPS_POWER_21 = 21,      /* vibrator and power switch 21 */
    TPS_LED = 22,           /* {LED index, action, on value, off value} */
    TPS_POWER_FIRST = 23,   /* power switches 23 to 30: {value, 0, 0, 0} */
    TPS_POWER_LAST = 30,
    TPS_CHARGING_STATUS = 40, /* one word, filled */
    TPS_WLAN_POWER_MODE = 41  /* {mode, 0, 0, 0} */
};

/* Status bits of TPS_GET_STATUS: the USB and dock bits count only with the
 * charger bit. */
enum { TPS_STATUS_CHARGER = 0x1, TPS_STATUS_DOCK = 0x4, TPS_STATUS_USB = 0x8 };

/* The boot flag: its name, and the codes of its two values. */
enum {
    ENV_BOOT_FLAG_SET = 0x10000090,
    ENV_BOOT_FLAG_CLEAR = 0x10000091,
    ENV_BOOT_FLAG = 0x1000009a
};

/* Driver results. */
enum {
    HWCTL_OPEN_FAILED = -7,    /* the device could not be opened */
    HWCTL_REQUEST_FAILED = -8, /* the request or the close failed */
    HWCTL_BAD_REQUEST = -10,   /* no such switch, device or state */
    HWCTL_BAD_CODE = -11       /* no such boot flag code or value */
};

L4619_BEGIN_DECLS

/* The status nibble IsBatteryChargerConeccted logged last; -1 before the first. */
L4619_API extern int gIsBatChgConn;

/* One request on "/dev/TPS" or "/dev/fb0": 0, HWCTL_OPEN_FAILED or
 * HWCTL_REQUEST_FAILED (logged). */
L4619_API int tps_ioctl(int request, void *argument) L4619_NOEXCEPT;
L4619_API int fb_ioctl(int request, void *argument) L4619_NOEXCEPT;

/* 1 when the charger is connected, else 0 (also when the request fails).
 * Logs the status nibble when it differs from the last one logged. */
L4619_API int IsBatteryChargerConeccted(void) L4619_NOEXCEPT;

/* Switch 21 gets {value, 200, 200, 0}, switches 23 to 30 {value, 0, 0, 0};
 * HWCTL_BAD_REQUEST for any other. */
L4619_API int devicePowerCtrl(unsigned request, int value) L4619_NOEXCEPT;
/* Request 21 with {a, b, c, 0}. */
L4619_API int vibratorCtrl(int a, int b, int c) L4619_NOEXCEPT;
/* LED 0x2000061 (else the first LED): mode 0 off, mode 1 on (steady when
 * off is 0, else blinking on/off); another mode does nothing and returns 0. */
L4619_API int dm_led_ctrl(int led, int mode, int on, int off) L4619_NOEXCEPT;
/* Display power of device 0x400036, 0x100000b1 (state 0 or 1) or 0x100000b3
 * (the state as given); HWCTL_BAD_REQUEST for another device, or another
 * state of the first two. */
L4619_API int lcmPowerCtrl(unsigned device, int state) L4619_NOEXCEPT;

/* Sets the boot flag from ENV_BOOT_FLAG_SET or ENV_BOOT_FLAG_CLEAR;
 * HWCTL_BAD_CODE for another code. */
L4619_API int putEnvVariable(int code) L4619_NOEXCEPT;
/* For ENV_BOOT_FLAG: ENV_BOOT_FLAG_SET or ENV_BOOT_FLAG_CLEAR; HWCTL_BAD_CODE
 * for another code, a failed request or a value the driver should not give. */
L4619_API int getEnvVariable(int code) L4619_NOEXCEPT;
/* The driver's charging status word; 0 when the request fails. */
L4619_API int getChargingStatus(void) L4619_NOEXCEPT;
/* Request 41 with {mode, 0, 0, 0}; a failure is logged. */
L4619_API int setWlanPowerMode(int mode) L4619_NOEXCEPT;

/* Controls this hardware does not have: they report success or fixed values. */
L4619_API int speakerCtrl(void) L4619_NOEXCEPT;
L4619_API int voltageIntCtrl(void) L4619_NOEXCEPT;
L4619_API int readHwBatteryLevel(void) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(TpsRequestWords) == 16);
static_assert(offsetof(TpsRequestWords, word) == 0);
#endif

#endif
