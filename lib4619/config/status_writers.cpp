// The status setters that write more than one plain word: the TFTP words,
// the load server, the access point's name, the DPM-disable mask and the
// LED words.
#include <cstdint>
#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/config/cfgmgr.h"
#include "lib4619/config/status.h"
#include "lib4619/config/status_internal.h"
#include "lib4619/config/status_section.h"

int setTftpStatus(const StatusInfo *s) noexcept {
    if (!s) return 0;
    bool changed = false;
    bool ok = l4619::change_status([&](StatusInfo &stored) {
        for (int i = 0; i < STATUS_TFTP_WORDS; ++i) {
            if (stored.tftpStatus[i] != s->tftpStatus[i]) {
                stored.tftpStatus[i] = s->tftpStatus[i];
                changed = true;
            }
        }
    });
    if (!ok) return 0;
    // Listeners re-read the words: the event carries the code alone.
    if (changed) send_config_changed_event_plus(CFG_EVT_TFTP_STATUS, 0, 0, nullptr, 0);
    return 1;
}

int setLoadServerStatus(const StatusInfo *s) noexcept {
    if (!s) return 0;
    return l4619::change_status([&](StatusInfo &stored) { stored.loadServer = s->loadServer; }) ? 1 : 0;
}

int setAPNameStatus(const char *name) noexcept {
    if (!name) return 0;
    constexpr size_t kField = sizeof(StatusInfo::apName);
    // Compared as it would be stored, so a name longer than the field is
    // announced once, not on every call.
    size_t len = strnlen(name, kField - 1);
    bool changed = false;
    bool ok = l4619::change_status([&](StatusInfo &stored) {
        if (l4619::field_len(stored.apName, kField) == len && memcmp(stored.apName, name, len) == 0)
            return;
        l4619::copy_field(stored.apName, kField, name, len);
        changed = true;
    });
    if (!ok) return 0;
    if (changed) send_config_changed_event_plus(CFG_EVT_AP_NAME, 0, 0, nullptr, 0);
    return 1;
}

int setDpmDisable(unsigned bit, int on) noexcept {
    bool changed = false;
    uint32_t mask = 0;
    bool ok = l4619::change_status([&](StatusInfo &stored) {
        mask = stored.dpmDisable;
        uint32_t wanted = on ? mask | bit : mask & ~bit;
        if (wanted == mask) return;
        stored.dpmDisable = mask = wanted;
        changed = true;
    });
    if (!ok) return 0;
    if (changed) send_config_changed_event_plus(CFG_EVT_DPM_DISABLE, static_cast<int>(mask), 1, nullptr, 0);
    return 1;
}

int setCertGenerationStatus(int on) noexcept { return setDpmDisable(DPM_DISABLE_CERT_GENERATION, on); }
int setFirmwareUpdateStatus(int on) noexcept { return setDpmDisable(DPM_DISABLE_FIRMWARE_UPDATE, on); }
int setDPMInitStatus(int on) noexcept { return setDpmDisable(DPM_DISABLE_DPM_INIT, on); }
int setDPMPACProvisionStatus(int on) noexcept { return setDpmDisable(DPM_DISABLE_PAC_PROVISION, on); }

int setLEDStatusInfo(int index, int first, int second) noexcept {
    if (static_cast<unsigned>(index) >= STATUS_LED_PAIRS) return 0;
    return l4619::change_status([&](StatusInfo &stored) {
               stored.ledFirst[index] = first;
               stored.ledSecond[index] = second;
           })
               ? 1
               : 0;
}
