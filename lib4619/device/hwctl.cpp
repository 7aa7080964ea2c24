// Driver requests on the power-management device and the frame buffer.
#include "lib4619/device/hwctl.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <syslog.h>
#include <unistd.h>

#include "lib4619/device/tps_status.h"

namespace {

enum class Device { kTps, kFb };

// Used for the error logs only. A non-null argument must point to at least one readable 32-bit
// word, which both the one-word and the four-word requests satisfy.
int first_word(const void *argument) {
    return argument ? *static_cast<const int32_t *>(argument) : 0;
}

// The device is opened for every request and closed after it, as the driver
// expects; nothing is kept open between calls.
int driver_request(Device device, int request, void *argument) {
    const char *path = device == Device::kTps ? "/dev/TPS" : "/dev/fb0";
    int fd = open(path, O_RDWR);
    // Nothing is logged for a failed open; the caller learns of it from the result alone.
    if (fd < 0) return HWCTL_OPEN_FAILED;
    // Only a negative result counts as failure. A positive one ends as 0 below, so a driver's
    // answer reaches the caller through argument, not through the return value.
    if (ioctl(fd, request, argument) < 0) {
        if (device == Device::kTps)
            syslog(LOG_ERR, "/dev/TPS %d command %d %d error\n", fd, request, first_word(argument));
        else
            syslog(LOG_ERR, "/dev/fb0 %d command %d %d error\n", fd, request, first_word(argument));
        // The request has already failed, so the result of this close is not looked at.
        close(fd);
        return HWCTL_REQUEST_FAILED;
    }
    // A failed close turns a completed request into HWCTL_REQUEST_FAILED, although the driver may
    // already have acted on it or filled argument.
    if (close(fd) < 0) {
        if (device == Device::kTps)
            syslog(LOG_ERR, "/dev/TPS %d close error\n", fd);
        else
            syslog(LOG_ERR, "/dev/fb0 %d close error\n", fd);
        return HWCTL_REQUEST_FAILED;
    }
    return 0;
}

// Words not given go to the driver as 0, so a request that uses fewer than four never carries
// stack leftovers.
int tps_words(int request, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    TpsRequestWords words{{a, b, c, d}};
    return tps_ioctl(request, &words);
}

}  // namespace

namespace l4619::device {

// The word is written on failure too, as 0, so callers may log or mask it before looking at the
// result.
int read_tps_status(int32_t *word) noexcept {
    TpsRequestWords words{};
    int rc = tps_ioctl(TPS_GET_STATUS, &words);
    *word = rc == 0 ? words.word[0] : 0;
    return rc;
}

// The auxiliary voltage has no sensor on this hardware.
int hwReadAuxVoltage() noexcept {
    return 4000;
}

}  // namespace l4619::device

extern "C" {

// A nibble lies in 0..15, so -1 never matches and the first call logs its reading.
L4619_API int gIsBatChgConn = -1;

L4619_API int tps_ioctl(int request, void *argument) noexcept {
    return driver_request(Device::kTps, request, argument);
}

L4619_API int fb_ioctl(int request, void *argument) noexcept {
    return driver_request(Device::kFb, request, argument);
}

// A failed request reads as nibble 0: after a logged 1 it is logged as a change to 0 and reported
// as not connected.
L4619_API int IsBatteryChargerConeccted(void) noexcept {
    int32_t status;
    l4619::device::read_tps_status(&status);
    int nibble = status & 0xF;
    // Only a change is logged: callers poll this.
    if (nibble != gIsBatChgConn) {
        gIsBatChgConn = nibble;
        syslog(LOG_INFO, "IsBatteryChargerConeccted :connect stat=%x\n", nibble);
    }
    return status & TPS_STATUS_CHARGER;
}

L4619_API int devicePowerCtrl(unsigned request, int value) noexcept {
    // Tested apart because 21 lies outside the 23..30 range and needs two more words. Request 22,
    // the LED one, passes neither test and is refused.
    if (request == TPS_POWER_21) return tps_words(TPS_POWER_21, value, 200, 200);
    if (request >= TPS_POWER_FIRST && request <= TPS_POWER_LAST)
        return tps_words(static_cast<int>(request), value);
    return HWCTL_BAD_REQUEST;
}

L4619_API int vibratorCtrl(int a, int b, int c) noexcept {
    return tps_words(TPS_POWER_21, a, b, c);
}

L4619_API int dm_led_ctrl(int led, int mode, int on, int off) noexcept {
    enum { kBlink = 1, kOff = 2, kOn = 3 };
    // Any other LED value, not just one particular code, selects index 0.
    int index = led == 0x2000061 ? 1 : 0;
    if (mode == 0) return tps_words(TPS_LED, index, kOff);
    if (mode != 1) return 0;
    // With no off time the LED stays lit and the on value is not sent.
    if (off == 0) return tps_words(TPS_LED, index, kOn);
    // For LED 0x2000061 with mode 1, on 500 and off 250, the driver gets {1, 1, 500, 250}.
    return tps_words(TPS_LED, index, kBlink, on, off);
}

// The first two devices encode the state in the request number and send a zero word; the third has
// one request and carries the state in the word.
L4619_API int lcmPowerCtrl(unsigned device, int state) noexcept {
    int32_t word = 0;
    switch (device) {
        case 0x400036:
            if (state != 0 && state != 1) return HWCTL_BAD_REQUEST;
            return fb_ioctl(state ? 0x361 : 0x360, &word);
        case 0x100000b1:
            if (state != 0 && state != 1) return HWCTL_BAD_REQUEST;
            return fb_ioctl(state ? 0x731 : 0x730, &word);
        case 0x100000b3:
            word = state;
            return fb_ioctl(0x720, &word);
        default:
            return HWCTL_BAD_REQUEST;
    }
}

L4619_API int putEnvVariable(int code) noexcept {
    int32_t word;
    if (code == ENV_BOOT_FLAG_SET)
        word = 1;
    else if (code == ENV_BOOT_FLAG_CLEAR)
        word = 0;
    else
        return HWCTL_BAD_CODE;
    return tps_ioctl(TPS_SET_BOOT_FLAG, &word);
}

L4619_API int getEnvVariable(int code) noexcept {
    if (code != ENV_BOOT_FLAG) return HWCTL_BAD_CODE;
    int32_t word = 0;
    // The driver result is folded into HWCTL_BAD_CODE, so a caller cannot tell a failed open from
    // an unknown code.
    if (tps_ioctl(TPS_GET_BOOT_FLAG, &word) != 0) return HWCTL_BAD_CODE;
    if (word == 0) return ENV_BOOT_FLAG_CLEAR;
    if (word == 1) return ENV_BOOT_FLAG_SET;
    return HWCTL_BAD_CODE;
}

L4619_API int getChargingStatus(void) noexcept {
    int32_t word = 0;
    // A failure looks the same to the caller as a status word of 0.
    if (tps_ioctl(TPS_CHARGING_STATUS, &word) != 0) return 0;
    return word;
}

L4619_API int setWlanPowerMode(int mode) noexcept {
    int rc = tps_words(TPS_WLAN_POWER_MODE, mode);
    // For a failed open this is the only log line; a failed request or close has already been
    // logged by driver_request.
    if (rc < 0) syslog(LOG_ERR, "Failed to change WLAN Power Mode[%d]\n", rc);
    return rc;
}

L4619_API int speakerCtrl(void) noexcept {
    return 0;
}
L4619_API int voltageIntCtrl(void) noexcept {
    return 0;
}
L4619_API int readHwBatteryLevel(void) noexcept {
    return 4000;
}

}  // extern "C"
