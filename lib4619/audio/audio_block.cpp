// The audio block: its accessor family (each call logged, as the audio
// server's clients have always had it) and the values the library keeps in
// it by key.
#include <syslog.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "lib4619/audio/audio_client.h"
#include "lib4619/config/store.h"
#include "lib4619/store/block.h"

namespace {

constexpr l4619::store::Block kAudio{GAUDIOVAR_KEY, GAUDIOVAR_SIZE};

struct ValueKey {
    int key;
    size_t offset;
};

// Key order is not field order: key 22 lies at offset 24 but key 23 at offset 20, so an offset has
// to be looked up and cannot be calculated from the key.
constexpr ValueKey kValueKeys[] = {
    {AUD_KEY_AUDIO_PATH, offsetof(GAudioVar, audioPath)},
    {AUD_KEY_SPEAKER_VOLUME, offsetof(GAudioVar, speakerVolume)},
    {AUD_KEY_HANDSET_VOLUME, offsetof(GAudioVar, handsetVolume)},
    {AUD_KEY_RINGER_VOLUME, offsetof(GAudioVar, ringerVolume)},
    {AUD_KEY_HEADSET_RINGER_VOLUME, offsetof(GAudioVar, headsetRingerVolume)},
    {AUD_KEY_HEADSET_VOLUME, offsetof(GAudioVar, headsetVolume)},
    {AUD_KEY_DOCK_SPEAKER_VOLUME, offsetof(GAudioVar, dockSpeakerVolume)},
    {AUD_KEY_DOCK_RING_VOLUME, offsetof(GAudioVar, dockRingVolume)},
    {AUD_KEY_BTHEADSET_VOLUME, offsetof(GAudioVar, btHeadsetVolume)},
};

// The key's offset in the block, or -1 for a key the block has no field for.
int value_offset(int key) {
    for (const ValueKey &k : kValueKeys)
        if (k.key == key) return static_cast<int>(k.offset);
    // The lowest offset in the table is 4, so a negative result cannot be mistaken for a field.
    return -1;
}

}  // namespace

extern "C" {

L4619_API int getGAudioVarPoint(void **address, int *semid) noexcept {
    // Logs the id as it stands before the call; a null semid shows as -1.
    syslog(LOG_ERR, "*** getGAudioVarPoint(semid=%d)\n", semid ? *semid : -1);
    return kAudio.point(address, semid);
}

L4619_API int releaseGAudioVarPoint(void *address, int *semid) noexcept {
    syslog(LOG_ERR, "*** releaseGAudioVarPoint(semid=%d)\n", semid ? *semid : -1);
    return l4619::store::Block::release(address, semid);
}

L4619_API int getGAudioVarVal(int kind, int offset, void *dst) noexcept {
    return kAudio.get(kind, offset, dst);
}

L4619_API int setGAudioVarVal(int kind, int offset, const void *src) noexcept {
    return kAudio.set(kind, offset, src);
}

L4619_API int setGAudioVarIntVal(int kind, int offset, int value) noexcept {
    syslog(LOG_ERR, "*** setGAudioVarIntVal(type=%d, offset=%d)\n", kind, offset);
    return kAudio.set_int(kind, offset, value);
}

// Turns the key into an offset and writes the value there as one word: key 19 goes to offset 8. A
// key without a row never reaches the block; it sets errno to EINVAL so that the shared log line
// below shows a reason. The caller gets no result, so a failure appears only in the log.
L4619_API void AUD_setValue(int key, int value) noexcept {
    int offset = value_offset(key);
    int rc = -1;
    if (offset < 0)
        errno = EINVAL;
    else
        rc = setGAudioVarVal(l4619::store::kWord, offset, &value);
    if (rc < 0) syslog(LOG_INFO, ">> in setValue, rc=%d, errno=%d\n", rc, errno);
}

// Looks the key up as AUD_setValue does, then reads the word into a local. A stored -1 looks the
// same to the caller as a failed read; only the log line tells them apart.
L4619_API int AUD_getValue(int key) noexcept {
    int offset = value_offset(key);
    // What the caller gets when nothing could be read.
    int32_t value = -1;
    int rc = -1;
    if (offset < 0)
        errno = EINVAL;
    else
        rc = getGAudioVarVal(l4619::store::kWord, offset, &value);
    if (rc < 0) syslog(LOG_INFO, ">> in getValue, rc=%d, errno=%d, value=%d\n", rc, errno, value);
    return value;
}

L4619_API void AUD_setInitValues(void) noexcept {
    GlobalModeSettings settings;
    // Only a result of 1 counts as read; settings is not initialised before this call.
    if (getGlobalModeSettings(&settings) != 1) {
        // A record that was not read holds nothing worth writing.
        syslog(LOG_WARNING, "AUD_setInitValues: no global mode settings, volumes unchanged\n");
        return;
    }
    // Each volume is a separate write, so another process may briefly see new values beside old
    // ones, and one failed write does not stop those after it. The audio path is left as it was.
    AUD_setValue(AUD_KEY_DOCK_SPEAKER_VOLUME, settings.dockSpeakerVolume);
    AUD_setValue(AUD_KEY_DOCK_RING_VOLUME, settings.dockRingVolume);
    AUD_setValue(AUD_KEY_SPEAKER_VOLUME, settings.speakerVolume);
    AUD_setValue(AUD_KEY_RINGER_VOLUME, settings.ringVolume);
    AUD_setValue(AUD_KEY_HEADSET_RINGER_VOLUME, settings.headsetRingVolume);
    AUD_setValue(AUD_KEY_HANDSET_VOLUME, settings.handsetVolume);
    AUD_setValue(AUD_KEY_HEADSET_VOLUME, settings.headsetVolume);
    AUD_setValue(AUD_KEY_BTHEADSET_VOLUME, settings.btHeadsetVolume);
}

}  // extern "C"
