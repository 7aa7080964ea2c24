// The power-management chip ("/dev/TPS") and the frame buffer ("/dev/fb0").
// Each request is journaled with its argument words as the caller passed
// them; the driver's answers come from values the test sets.
//
// Values:
//   TPS.status W      the status word request 18 puts in word 0 (0)
//   TPS.bootflag W    the boot flag request 17 answers; request 16 sets it (0)
//   TPS.charging W    the charging status request 40 answers (0)
// Any request the chip or the frame buffer does not know fails with ENOTTY.
#include <cerrno>

#include "testbed/devices/node.h"

namespace devices {
namespace {

uint32_t value_or(const Node &node, const char *key, uint32_t otherwise) {
    auto w = value(node, key);
    return w && !w->empty() ? (*w)[0] : otherwise;
}

int unknown() {
    errno = ENOTTY;
    return -1;
}

int tps_ioctl(const Node &node, unsigned long request, void *arg, Call &call) {
    // Switches 21 to 30, the LEDs (22) and the WLAN power mode: four words in.
    if ((request >= 21 && request <= 30) || request == 41) {
        call.words = words_at(arg, 4);
        return 0;
    }
    switch (request) {
        case 16:  // set the boot flag: one word
            call.words = words_at(arg, 1);
            set_value(node, "bootflag", call.words);
            return 0;
        case 17:  // read the boot flag: one word
            call.words = words_at(arg, 1);
            put_words(arg, {value_or(node, "bootflag", 0)});
            return 0;
        case 18:  // status: four words, the bits in word 0
            call.words = words_at(arg, 4);
            put_words(arg, {value_or(node, "status", 0)});
            return 0;
        case 40:  // charging status: one word
            call.words = words_at(arg, 1);
            put_words(arg, {value_or(node, "charging", 0)});
            return 0;
        default:
            return unknown();
    }
}

int fb_ioctl(const Node &, unsigned long request, void *arg, Call &call) {
    switch (request) {
        case 0x360:
        case 0x361:
        case 0x730:
        case 0x731:
        case 0x720:  // display power: one word
            call.words = words_at(arg, 1);
            return 0;
        default:
            return unknown();
    }
}

}  // namespace

extern const Node kTps{"/dev/TPS", "TPS", tps_ioctl, nullptr, nullptr};
extern const Node kFb0{"/dev/fb0", "fb0", fb_ioctl, nullptr, nullptr};

}  // namespace devices
