// The volume of whatever audio path is in use, from a percentage.
#include <cstdint>

#include "lib4619/audio/audio_client.h"
#include "lib4619/gui/messaging.h"

namespace {

struct PathVolume {
    int type;
    int steps;
};

PathVolume volume_of_path(int path) {
    switch (path) {
        case AUD_PATH_HANDSET:
            return {AUD_VOLUME_HANDSET, 6};
        case AUD_PATH_HEADSET:
            return {AUD_VOLUME_HEADSET, 6};
        case AUD_PATH_DOCK_SPEAKER:
            return {AUD_VOLUME_DOCK_SPEAKER, 10};
        default:
            return {AUD_VOLUME_SPEAKER, 6};
    }
}

}  // namespace

extern "C" {

L4619_API int GUI_AdjustVolume(int percent) noexcept {
    PathVolume v = volume_of_path(AUD_getAudioPath());
    // Wide enough that no percentage overflows; the level always fits an int.
    int level = static_cast<int>(static_cast<int64_t>(percent) * v.steps / 100);
    AUD_setVolume(v.type, level);
    return 0;
}

}  // extern "C"
