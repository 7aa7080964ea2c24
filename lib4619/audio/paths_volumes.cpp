// The audio path and the volumes: stored in the audio block, then asked of
// the audio server by name; and the two automatic switches between handset
// and speaker.
#include <syslog.h>
#include <time.h>

#include <cerrno>

#include "lib4619/audio/audio_client.h"
#include "lib4619/config/store.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/messaging.h"

namespace {

// Path 4 and 5 are stored only; 3 and everything above 7 are refused.
struct Path {
    const char *text;
    const char *request;
};

constexpr Path kPaths[] = {
    {"Handset", "AUD_USE_HANDSET"},
    {"Headset", "AUD_USE_HEADSET"},
    {"Speaker", "AUD_USE_SPEAKER"},
    {"Unknown", nullptr},
    {"Unknown", nullptr},
    {"Unknown", nullptr},
    {"Dock Speaker", "AUD_USE_DOCSPEAKER"},
    {"Bluetooth", "AUD_USE_BTHEADSET"},
};
constexpr unsigned kPathCount = sizeof kPaths / sizeof kPaths[0];
constexpr unsigned kNoSuchPath = 3;

struct VolumeType {
    int type;
    int key;
    const char *request;  // two have no row in audEventTable: nothing is sent
};

// Both numberings of each volume. Types 4, 8, 9 and 10 are wrong.
constexpr VolumeType kVolumeTypes[] = {
    {0, AUD_KEY_HANDSET_VOLUME, "AUD_SET_HANDSET_VOLUME"},
    {AUD_VOLUME_HANDSET, AUD_KEY_HANDSET_VOLUME, "AUD_SET_HANDSET_VOLUME"},
    {1, AUD_KEY_HEADSET_VOLUME, "AUD_SET_HEADSET_VOLUME"},
    {AUD_VOLUME_HEADSET, AUD_KEY_HEADSET_VOLUME, "AUD_SET_HEADSET_VOLUME"},
    {2, AUD_KEY_SPEAKER_VOLUME, "AUD_SET_SPEAKER_VOLUME"},
    {AUD_VOLUME_SPEAKER, AUD_KEY_SPEAKER_VOLUME, "AUD_SET_SPEAKER_VOLUME"},
    {3, AUD_KEY_RINGER_VOLUME, "AUD_SET_RINGER_VOLUME"},
    {AUD_VOLUME_RINGER, AUD_KEY_RINGER_VOLUME, "AUD_SET_RINGER_VOLUME"},
    {AUD_VOLUME_HEADSET_RINGER, AUD_KEY_HEADSET_RINGER_VOLUME, "AUD_SET_HEADSET_RINGER_VOLUME"},
    {5, AUD_KEY_DOCK_RING_VOLUME, "AUD_SET_DOCRING_VOLUME"},
    {AUD_VOLUME_DOCK_RING, AUD_KEY_DOCK_RING_VOLUME, "AUD_SET_DOCRING_VOLUME"},
    {6, AUD_KEY_DOCK_SPEAKER_VOLUME, "AUD_SET_DOCSPEAKER_VOLUME"},
    {AUD_VOLUME_DOCK_SPEAKER, AUD_KEY_DOCK_SPEAKER_VOLUME, "AUD_SET_DOCSPEAKER_VOLUME"},
    {7, AUD_KEY_BTHEADSET_VOLUME, "AUD_SET_BTHEADSET_VOLUME"},
    {AUD_VOLUME_BTHEADSET, AUD_KEY_BTHEADSET_VOLUME, "AUD_SET_BTHEADSET_VOLUME"},
};

const VolumeType *volume_type(int type) {
    for (const VolumeType &v : kVolumeTypes)
        if (v.type == type) return &v;
    return nullptr;
}

// The headset ringer follows a ringer volume change at this level.
constexpr int kHeadsetRingerAfterRinger = 2;

// No switch while a voice stream is coming in, nor when the status cannot
// be read.
bool voice_coming_in() {
    StatusInfo status;
    if (getStatusInfo(&status) != 1) return true;
    return (status.flags & STATUS_FLAG_RTP_IN) != 0;
}

// A quarter of a second passes before the switch back is weighed.
void settle() {
    timespec left{0, 250 * 1000 * 1000};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

void tell_gui_path_switched() {
    SendMsgToGuiNamedQ("/var/tmp/XMLMSG", GUI_MSG_AUDIO_PATH, nullptr);
}

}  // namespace

extern "C" {

L4619_API void AUD_setAudioPath(unsigned path) noexcept {
    if (path == kNoSuchPath || path >= kPathCount) {
        syslog(LOG_ERR, ">>>> Set Audio Path invalid: %d\n", static_cast<int>(path));
        return;
    }
    AUD_setValue(AUD_KEY_AUDIO_PATH, static_cast<int>(path));
    if (kPaths[path].request) AUD_handleEvent(kPaths[path].request, 0, 0, 0);
}

L4619_API int AUD_getAudioPath(void) noexcept {
    return AUD_getValue(AUD_KEY_AUDIO_PATH);
}

L4619_API const char *AUD_getAudioPathStr(int path) noexcept {
    if (path < 0 || static_cast<unsigned>(path) >= kPathCount) return "Unknown";
    return kPaths[path].text;
}

L4619_API void AUD_setVolume(int type, int volume) noexcept {
    const VolumeType *v = volume_type(type);
    if (!v) {
        syslog(LOG_WARNING, "AUD_setVolume: WRONG volume type %d\n", type);
        return;
    }
    AUD_setValue(v->key, volume);
    if (v->key == AUD_KEY_RINGER_VOLUME)
        AUD_setValue(AUD_KEY_HEADSET_RINGER_VOLUME, kHeadsetRingerAfterRinger);
    AUD_handleEvent(v->request, volume, 0, 0);
}

L4619_API int AUD_getVolume(int type) noexcept {
    const VolumeType *v = volume_type(type);
    if (!v) {
        syslog(LOG_WARNING, "AUD_getVolume: WRONG volume type %d\n", type);
        return -1;
    }
    return AUD_getValue(v->key);
}

L4619_API int AUD_autoEnableSpeaker(void) noexcept {
    syslog(LOG_NOTICE, "AUD_autoEnableSpeaker\n");
    int path = AUD_getAudioPath();
    if (path != AUD_PATH_HANDSET) {
        // Whatever is in use is asked for again.
        AUD_setAudioPath(static_cast<unsigned>(path));
        return 0;
    }
    if (voice_coming_in()) return 0;
    AUD_setAudioPath(AUD_PATH_SPEAKER);
    tell_gui_path_switched();
    return 1;
}

L4619_API int AUD_resetAudioPath(void) noexcept {
    syslog(LOG_NOTICE, "AUD_resetAudioPath\n");
    if (AUD_getAudioPath() != AUD_PATH_SPEAKER) return 0;
    settle();
    if (voice_coming_in()) return 0;
    if (GUI_getDefaultAudioPath() != AUD_PATH_HANDSET) return 0;
    AUD_setAudioPath(AUD_PATH_HANDSET);
    tell_gui_path_switched();
    return 1;
}

}  // extern "C"
