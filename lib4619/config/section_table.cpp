/*
 * Ties each whole-record section number to a constant row that says where the record lies in
 * PhoneCfgStore, how to check it, how to log a failed check and which event code goes with it. A
 * caller looks a row up by number and can then reach the record as plain bytes through offset and
 * size, without knowing its type. The rows are compile-time constants, so lookups share no
 * changing state and need no setup or lock.
 */
#include "lib4619/config/section_table.h"

#include <syslog.h>

#include <cstddef>

#include "lib4619/config/cfgmgr.h"
#include "lib4619/config/store.h"
#include "lib4619/config/validators.h"

namespace {

// Adapts a typed validator to the void-pointer signature that SectionRecord stores. The validator
// is a template argument, so an instantiation is a plain function without state, and naming a
// validator for another record type does not compile.
template <class R, int (*Validate)(const R *)>
int validate_as(const void *record) {
    // The cast checks nothing: record must point at an R, so a row's offset, size and validator
    // all have to name the same section.
    return Validate(static_cast<const R *>(record));
}

// Each section's failure line is its own literal format.
constexpr SectionRecord kZelp{
    offsetof(PhoneCfgStore, zelp), sizeof(ZelpSettings),
    validate_as<ZelpSettings, validate_zelp_settings>,
    [](const char *t) { syslog(LOG_ERR, "ZELP settings validation failed: %s\n", t); },
    CFG_EVT_ZELP};
// The lambda captures nothing, so it converts to the plain function pointer that log_invalid
// holds, even in a constant expression.
constexpr SectionRecord kMisc{
    offsetof(PhoneCfgStore, misc), sizeof(MiscSettings),
    validate_as<MiscSettings, validate_misc_settings>,
    [](const char *t) { syslog(LOG_ERR, "Misc settings validation failed: %s\n", t); },
    CFG_EVT_MISC};
constexpr SectionRecord kSyslog{
    offsetof(PhoneCfgStore, syslog), sizeof(SyslogSettings),
    validate_as<SyslogSettings, validate_syslog_settings>,
    [](const char *t) { syslog(LOG_ERR, "Syslog settings validation failed: %s\n", t); },
    CFG_EVT_SYSLOG};
constexpr SectionRecord kUi{
    offsetof(PhoneCfgStore, ui), sizeof(UiSettings),
    validate_as<UiSettings, validate_ui_settings>,
    [](const char *t) { syslog(LOG_ERR, "UI settings validation failed: %s\n", t); },
    CFG_EVT_UI};
constexpr SectionRecord kUrl{
    offsetof(PhoneCfgStore, url), sizeof(UrlSettings),
    validate_as<UrlSettings, validate_url_settings>,
    [](const char *t) { syslog(LOG_ERR, "URLS settings validation failed: %s\n", t); },
    CFG_EVT_URL};
constexpr SectionRecord kSecurity{
    offsetof(PhoneCfgStore, security), sizeof(SecuritySettings),
    validate_as<SecuritySettings, validate_security_settings>,
    [](const char *t) { syslog(LOG_ERR, "Security settings validation failed: %s\n", t); },
    CFG_EVT_SECURITY};
// With both function pointers null, code that handles rows generically has to test them before
// calling.
constexpr SectionRecord kStatus{offsetof(PhoneCfgStore, status), sizeof(StatusInfo), nullptr,
                                nullptr, 0};
constexpr SectionRecord kUsb{
    offsetof(PhoneCfgStore, usb), sizeof(UsbSettings),
    validate_as<UsbSettings, validate_usb_settings>,
    [](const char *t) { syslog(LOG_ERR, "USB settings validation failed: %s\n", t); },
    CFG_EVT_USB};
constexpr SectionRecord kGlobalMode{
    offsetof(PhoneCfgStore, globalMode), sizeof(GlobalModeSettings),
    validate_as<GlobalModeSettings, validate_gmode_settings>,
    [](const char *t) { syslog(LOG_ERR, "Global Mode settings validation failed: %s\n", t); },
    CFG_EVT_GLOBAL_MODE};
constexpr SectionRecord kWavelink{
    offsetof(PhoneCfgStore, wavelink), sizeof(WavelinkSettings),
    validate_as<WavelinkSettings, validate_wavelink_settings>,
    [](const char *t) { syslog(LOG_ERR, "Wavelink settings validation failed: %s\n", t); },
    CFG_EVT_WAVELINK};
constexpr SectionRecord kServices{
    offsetof(PhoneCfgStore, services), sizeof(ServicesSettings),
    validate_as<ServicesSettings, validate_services_settings>,
    [](const char *t) { syslog(LOG_ERR, "Phone servcies settings validation failed: %s\n", t); },
    CFG_EVT_SERVICES};

}  // namespace

// The result points at static storage, so it stays valid until the program ends and must not be
// freed. A new section needs a row above and a case here; without the case the lookup answers
// null.
const SectionRecord *section_record(int section) noexcept {
    switch (section) {
        case CFG_SECTION_ZELP: return &kZelp;
        case CFG_SECTION_MISC: return &kMisc;
        case CFG_SECTION_SYSLOG: return &kSyslog;
        case CFG_SECTION_UI: return &kUi;
        case CFG_SECTION_URL: return &kUrl;
        case CFG_SECTION_SECURITY: return &kSecurity;
        case CFG_SECTION_STATUS: return &kStatus;
        case CFG_SECTION_USB: return &kUsb;
        case CFG_SECTION_GLOBAL_MODE: return &kGlobalMode;
        case CFG_SECTION_WAVELINK: return &kWavelink;
        case CFG_SECTION_SERVICES: return &kServices;
        // Negative and too-large numbers end here as well, so the caller has to test the result
        // for null.
        default: return nullptr;
    }
}
