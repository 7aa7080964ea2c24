// The device-state block: the event manager creates it; every process reads
// and writes its words by offset under the block's semaphore.
#include "lib4619/device/device_state.h"

#include <sys/ipc.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "lib4619/device/device_state_block.h"
#include "lib4619/device/hwctl.h"
#include "lib4619/device/tps_status.h"
#include "lib4619/store/block.h"

namespace l4619::device {

std::optional<store::Block> device_state_block(const char *function, int line) noexcept {
    key_t shm = ftok("/var/tmp", 'H');
    // The second ftok is skipped once the first has failed, so the errno logged below still
    // belongs to the call that failed.
    key_t sem = shm < 0 ? -1 : ftok("/var/tmp", 'E');
    if (shm < 0 || sem < 0) {
        syslog(LOG_DEBUG, "%s@%d [%s:%s]\n", strerror(errno), line, function, "libevmgr");
        return std::nullopt;
    }
    // A filled result only says that both keys were derived; callers still have to check what get
    // and set return.
    return store::Block(shm, sizeof(GEvmgrVar), sem);
}

}  // namespace l4619::device

namespace {

using l4619::device::device_state_block;
using l4619::store::kWord;

// Shared by the getters that read the block. A failure comes back as -1, so a stored word of -1
// looks the same to the caller.
int read_word(const char *function, int line, int offset) {
    auto block = device_state_block(function, line);
    int32_t value;
    if (!block || block->get(kWord, offset, &value) != 0) return -1;
    return value;
}

// Type 3 gives byte offset 12. Type 4 would give 16, the battery level word, so callers keep type
// within 0..3 first.
int gpio_offset(unsigned type) {
    return static_cast<int>(offsetof(GEvmgrVar, gpio) + 4 * type);
}

}  // namespace

extern "C" {

L4619_API int getGPIOStat(unsigned type) noexcept {
    // A failed status request reads as 0, which the USB and dock lines
    // still report.
    int32_t status;
    switch (type) {
        case 0:
            if (l4619::device::read_tps_status(&status) != 0) return -1;
            // The charger bit is 0x1, so the masked value is already the 1 or 0 to return.
            return status & TPS_STATUS_CHARGER;
        case 1: {
            int rc = l4619::device::read_tps_status(&status);
            syslog(LOG_INFO, "**** usb stat: %x ***\n", status & 0xF);
            if (rc != 0) return -1;
            constexpr int kUsbIn = TPS_STATUS_CHARGER | TPS_STATUS_USB;
            // Both bits must be set: status 0x9 gives 3, while 0x8 without the charger bit gives
            // 2.
            return (status & kUsbIn) == kUsbIn ? 3 : 2;
        }
        case 2: {
            int rc = l4619::device::read_tps_status(&status);
            syslog(LOG_INFO, "**** dock stat: %x ***\n", status & 0xF);
            if (rc != 0) return -1;
            constexpr int kDocked = TPS_STATUS_CHARGER | TPS_STATUS_DOCK;
            // The sense is inverted against the other lines: status 0x5 gives 0 for docked, 0x4
            // alone gives 1.
            return (status & kDocked) == kDocked ? 0 : 1;
        }
        case 3:
            // Only this type is read from the block; types 0 to 2 come from the driver, whatever
            // setGPIOStat wrote to their words.
            return read_word("getGPIOStat", __LINE__, gpio_offset(3));
        default:
            return -1;
    }
}

L4619_API int setGPIOStat(unsigned type, int value) noexcept {
    auto block = device_state_block("setGPIOStat", __LINE__);
    if (!block) return -1;
    // type is unsigned, so a negative argument arrives as a large value and is refused here too.
    if (type > 3) return -1;
    int32_t word = value;
    return block->set(kWord, gpio_offset(type), &word);
}

L4619_API int setBatteryLevel(int level) noexcept {
    auto block = device_state_block("setBatteryLevel", __LINE__);
    if (!block) return -1;
    int32_t word = level;
    return block->set(kWord, offsetof(GEvmgrVar, batteryLevel), &word);
}

L4619_API int getBatteryLevel(void) noexcept {
    return read_word("getBatteryLevel", __LINE__, offsetof(GEvmgrVar, batteryLevel));
}

}  // extern "C"
