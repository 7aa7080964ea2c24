// The exported getters and setters of the whole-record sections.
#include <syslog.h>

#include <cstring>

#include "lib4619/config/netrecord.h"
#include "lib4619/config/store.h"
#include "lib4619/config/store_access.h"

namespace {

// Common body of the getters for sections that hold one record, hence the fixed index 0. The
// record type and the section number arrive separately and are not checked against each other
// here, so each wrapper must pair them correctly.
template <class R>
int get_section(R *out, int section) {
    return getCfgData(out, 0, section, 0);
}

}  // namespace

int getZELPSettings(ZelpSettings *out) noexcept { return get_section(out, CFG_SECTION_ZELP); }
int getMiscSettings(MiscSettings *out) noexcept { return get_section(out, CFG_SECTION_MISC); }
int getSyslogSettings(SyslogSettings *out) noexcept { return get_section(out, CFG_SECTION_SYSLOG); }
int getUISettings(UiSettings *out) noexcept { return get_section(out, CFG_SECTION_UI); }
int getURLSettings(UrlSettings *out) noexcept { return get_section(out, CFG_SECTION_URL); }
int getSecuritySettings(SecuritySettings *out) noexcept {
    return get_section(out, CFG_SECTION_SECURITY);
}
// setNetworkProfile and setSelectedNetworkProfile read selectedProfile through this getter, so a
// failure here affects how a profile change is announced and whether the selected one can be set.
int getStatusInfo(StatusInfo *out) noexcept { return get_section(out, CFG_SECTION_STATUS); }
int getWavelinkSettings(WavelinkSettings *out) noexcept {
    return get_section(out, CFG_SECTION_WAVELINK);
}
int getServicesSettings(ServicesSettings *out) noexcept {
    return get_section(out, CFG_SECTION_SERVICES);
}

int getUSBSettings(UsbSettings *out) noexcept {
    if (!get_section(out, CFG_SECTION_USB)) return 0;
    // With a static address the stored settings are the answer, and the usb0 record file is not
    // read.
    if (out->useStaticIp != 0) return 1;
    // DHCP-configured: the address and mask the interface really has.
    NetworkConfigRecord usb0;
    // If the interface's record cannot be read whole, the call fails even though out already holds
    // the stored settings.
    if (readNetworkConfig(&usb0, "usb0") != 0) return 0;
    // Only the caller's copy changes, not the store. The values are copied without conversion, so
    // they keep the network byte order of the record.
    out->ipAddress = usb0.ipAddress;
    out->subnetMask = usb0.subnetMask;
    return 1;
}

int getGlobalModeSettings(GlobalModeSettings *out) noexcept {
    if (!get_section(out, CFG_SECTION_GLOBAL_MODE)) return 0;
    // Validation only logs, so the store may hold any value: the copy gets a
    // usable one, the store keeps what was written.
    auto clamp = [](uint16_t &v, uint16_t max, uint16_t replacement) {
        // An excessive value gets the replacement and not the maximum: a ringVolume of 9 becomes
        // 3, while 6 stays 6. The values are unsigned, so no lower bound is needed; a -1 stored as
        // 65535 is replaced too.
        if (v > max) v = replacement;
    };
    clamp(out->ringVolume, 6, 3);
    // The headset ring falls back to 2, one step lower than the other volumes that share the 0 to
    // 6 range.
    clamp(out->headsetRingVolume, 6, 2);
    clamp(out->speakerVolume, 6, 3);
    clamp(out->handsetVolume, 6, 3);
    clamp(out->headsetVolume, 6, 3);
    // The dock volumes run from 0 to 10, so 10 is kept and 11 becomes 5.
    clamp(out->dockSpeakerVolume, 10, 5);
    clamp(out->dockRingVolume, 10, 5);
    return 1;
}

int setZELPSettings(const ZelpSettings *p) noexcept { return setCfgData(p, CFG_SECTION_ZELP); }
int setMiscSettings(const MiscSettings *p) noexcept { return setCfgData(p, CFG_SECTION_MISC); }
int setSyslogSettings(const SyslogSettings *p) noexcept { return setCfgData(p, CFG_SECTION_SYSLOG); }
int setUISettings(const UiSettings *p) noexcept { return setCfgData(p, CFG_SECTION_UI); }
int setURLSettings(const UrlSettings *p) noexcept { return setCfgData(p, CFG_SECTION_URL); }
int setSecuritySettings(const SecuritySettings *p) noexcept {
    return setCfgData(p, CFG_SECTION_SECURITY);
}
int setUSBSettings(const UsbSettings *p) noexcept { return setCfgData(p, CFG_SECTION_USB); }
// Hands the volumes on as given; the limits are applied in getGlobalModeSettings, so a value read
// back can differ from the one set here.
int setGlobalModeSettings(const GlobalModeSettings *p) noexcept {
    return setCfgData(p, CFG_SECTION_GLOBAL_MODE);
}
int setWavelinkSettings(const WavelinkSettings *p) noexcept {
    return setCfgData(p, CFG_SECTION_WAVELINK);
}
int setServicesSettings(const ServicesSettings *p) noexcept {
    // Tested here because the log line below reads two fields through p before setCfgData is
    // called.
    if (!p) return 0;
    syslog(LOG_DEBUG, "setServicesSettings numOfServices=%d,provisioning=%d",
           static_cast<int>(p->numOfServices), static_cast<int>(p->provisioning));
    return setCfgData(p, CFG_SECTION_SERVICES);
}
