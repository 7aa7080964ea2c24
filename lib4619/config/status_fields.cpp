// The status setters of single words: plain fields, the selected profile and
// the status flags. setStatus decides by the field's event code.
#include <syslog.h>

#include <cstdint>
#include <cstring>

#include "lib4619/config/cfgmgr.h"
#include "lib4619/config/status.h"
#include "lib4619/config/status_internal.h"
#include "lib4619/config/status_section.h"
#include "platform/wlan/wlan.h"

namespace {

// Turns an event code into a pointer to the word it sets, so that one compare-and-store path
// serves all the plain fields. The pointer leads straight into the shared record, so it is good
// only while the status section is held. Null sends setStatus on to the selected profile and then
// the flags.
int32_t *plain_field(StatusInfo &s, int code) {
    switch (code) {
        case CFG_EVT_RTP_STREAMS: return &s.rtpStreams;
        case CFG_EVT_DSP_CHANNELS: return &s.dspChannels;
        case CFG_EVT_UI_ACTIVE: return &s.uiActive;
        case CFG_EVT_TOS_VALUE: return &s.tosValue;
        case CFG_EVT_DSP_ACTIVE: return &s.dspActive;
        case CFG_EVT_DTIM_PERIOD: return &s.dtimPeriod;
        case CFG_EVT_PRESERVE_SYSLOG: return &s.preserveSyslog;
        case CFG_EVT_SIGNAL_STRENGTH: return &s.signalStrength;
        case CFG_EVT_CFG_DECRYPT: return &s.cfgDecryptStatus;
        case CFG_EVT_TRY_ROAMING: return &s.tryRoaming;
        default: return nullptr;
    }
}

// The flag a flag request sets or clears; 0 for other codes.
uint32_t flag_bit(int code) {
    // The 0 doubles as the false branch of setStatus's last test, so a flag added here needs a
    // non-zero bit.
    switch (code) {
        case CFG_EVT_SET_RTP_OUT: return STATUS_FLAG_RTP_OUT;
        case CFG_EVT_SET_RTP_IN: return STATUS_FLAG_RTP_IN;
        case CFG_EVT_SET_CALL_ACTIVE: return STATUS_FLAG_CALL_ACTIVE;
        case CFG_EVT_SET_VAD: return STATUS_FLAG_VAD;
        case CFG_EVT_SET_MULTICAST: return STATUS_FLAG_MULTICAST;
        default: return 0;
    }
}

}  // namespace

// A code that matches no branch changes nothing, announces nothing and still returns 1. The locals
// sit outside the lambda because the event is built from them after the section is released.
int setStatus(int value, int code, const int *extra, int n) noexcept {
    bool changed = false;
    int announced_code = code;
    int announced_value = value;
    bool ok = l4619::change_status([&](StatusInfo &s) {
        if (int32_t *field = plain_field(s, code)) {
            // Storing an equal value would be harmless; the test is there to keep repeated calls
            // from sending events.
            if (*field != value) {
                *field = value;
                changed = true;
            }
        } else if (code == CFG_EVT_SELECTED_PROFILE_STATUS) {
            if (s.selectedProfile != value) {
                s.selectedProfile = value;
                changed = true;
            }
            // The details go in whether or not the profile changed.
            if (extra) memcpy(s.selectedProfileDetails, extra, sizeof s.selectedProfileDetails);
        } else if (uint32_t bit = flag_bit(code)) {
            // With flags 0x5 and bit 0x4, value 0 gives 0x1 and is a change, while value 1 gives
            // 0x5 again and is none.
            auto old_flags = static_cast<uint32_t>(s.flags);
            uint32_t flags = value ? old_flags | bit : old_flags & ~bit;
            if (flags != old_flags) {
                s.flags = static_cast<int32_t>(flags);
                changed = true;
            }
            // Listeners get the whole flags word under one code, not the request code. This is set
            // even without a change, since changed alone decides about sending.
            announced_code = CFG_EVT_STATUS_FLAGS;
            announced_value = static_cast<int32_t>(flags);
        }
    });
    // A failed release ends here too, with the record already edited but no event sent.
    if (!ok) return 0;
    if (changed) {
        // Only this event carries details: profile 2 with n = 4 goes out as six words. New details
        // under an unchanged profile are stored without an event. The sender's result is dropped,
        // so 1 speaks for the store alone.
        if (code == CFG_EVT_SELECTED_PROFILE_STATUS)
            send_config_changed_event_plus(announced_code, announced_value, 1, extra, n);
        else
            send_config_changed_event_plus(announced_code, announced_value, 1, nullptr, 0);
    }
    return 1;
}

// A profile of -1 is logged but stored all the same, and selected_profile_slot then reads it as no
// selection. Non-null details must fill the whole selectedProfileDetails array, because the copy
// ignores n.
int setSelectedProfileStatus(int profile, const int *details, int n) noexcept {
    if (profile == -1) syslog(LOG_ERR, "Set SelectedProfile to -1\n");
    return setStatus(profile, CFG_EVT_SELECTED_PROFILE_STATUS, details, n);
}

// The WLAN side is told first and on each call, even when the store already holds the value or
// cannot be reached.
int setCallStateStatus(int value) noexcept {
    wlanAPI_update_call_status_callActive(value);
    return setStatus(value, CFG_EVT_SET_CALL_ACTIVE, nullptr, 0);
}
int setRTPOutStatus(int value) noexcept { return setStatus(value, CFG_EVT_SET_RTP_OUT, nullptr, 0); }
int setRTPInStatus(int value) noexcept { return setStatus(value, CFG_EVT_SET_RTP_IN, nullptr, 0); }
// As with the call state, the WLAN call gets the raw value, while the store keeps one bit of it.
int setVADStatus(int value) noexcept {
    wlanAPI_update_call_status_vad(value);
    return setStatus(value, CFG_EVT_SET_VAD, nullptr, 0);
}
int setMulticastStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_SET_MULTICAST, nullptr, 0);
}

// A plain word is stored as given, with no range check: going from 1 to 2 is a change here, while
// a flag would stay set and send nothing.
int setRTPStreamsStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_RTP_STREAMS, nullptr, 0);
}
int setDSPChannelsStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_DSP_CHANNELS, nullptr, 0);
}
// The WLAN call is not tied to the change test, so repeating a value still reaches it.
int setUIActiveStatus(int value) noexcept {
    wlanAPI_set_user_interface(value);
    return setStatus(value, CFG_EVT_UI_ACTIVE, nullptr, 0);
}
int setTOSValueStatus(int value) noexcept { return setStatus(value, CFG_EVT_TOS_VALUE, nullptr, 0); }
int setDSPActiveStatus(int value) noexcept { return setStatus(value, CFG_EVT_DSP_ACTIVE, nullptr, 0); }
int setDTIMPeriodStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_DTIM_PERIOD, nullptr, 0);
}
int setPreserveSyslogStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_PRESERVE_SYSLOG, nullptr, 0);
}
int setSignalStrengthStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_SIGNAL_STRENGTH, nullptr, 0);
}
int setCfgDecryptStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_CFG_DECRYPT, nullptr, 0);
}
int setTryRoamingStatus(int value) noexcept {
    return setStatus(value, CFG_EVT_TRY_ROAMING, nullptr, 0);
}
