/*
 * Checks whole configuration records field by field and reports the first bad field through
 * cfg_errno. Each validator wraps its record in a Checks object and chains one call per field; the
 * object remembers whether a check has failed, and the chain converts to 1 or 0 at the return. The
 * order of the calls therefore decides which error a record with several bad fields reports.
 * Nothing here clears cfg_errno on success, so it tells something only after a result of 0. The
 * validators read fields directly, so the record pointer must not be null.
 */
#include "lib4619/config/validators.h"

#include <syslog.h>

#include <cstddef>
#include <cstring>

namespace {

// Runs one record's checks in order; after the first failure the others are
// skipped, so only the first bad field is reported.
class Checks {
public:
    // Keeps only a pointer to the record, which must outlive the object. The size is kept to work
    // out how many bytes are left after a field's offset.
    Checks(const void *record, size_t size)
        : base_(static_cast<const char *>(record)), size_(size) {}

    // The room passed on is what remains of the record, not the size of the field. For max 14 at
    // offset 100 of a 110-byte record, 10 bytes are looked at instead of 15, and with no NUL among
    // them the text fails. An empty text passes. max has to suit the field's own size, since
    // nothing here knows it.
    Checks &text(size_t offset, int max, int err) {
        if (ok_ && !validate_string_within(base_ + offset, max, size_ - offset)) fail(err);
        return *this;
    }
    Checks &url(size_t offset, int max, int err) {
        if (ok_ && !validate_url_within(base_ + offset, max, size_ - offset)) fail(err);
        return *this;
    }
    // Both bounds are included. A field of an unsigned type is converted to int first; a value too
    // large for int would turn negative, which fails too because the lower bounds used here are
    // all 0 or more.
    Checks &range(int v, int lo, int hi, int err) {
        if (ok_ && !validate_int(v, lo, hi)) fail(err);
        return *this;
    }
    // Takes the value as unsigned, so a negative one converts to a large number and fails just as
    // 2 does.
    Checks &flag(unsigned v, int err) {
        if (ok_ && !validate_boolean(v)) fail(err);
        return *this;
    }
    // An address of 0 passes, so an unset address is no error.
    Checks &ip(uint32_t a, int err) {
        if (ok_ && !validate_ip(a)) fail(err);
        return *this;
    }
    // Takes the array by reference so that its length comes from its type; a field that grows is
    // covered without a change here.
    template <size_t N>
    Checks &ips(const uint32_t (&a)[N], int err) {
        // The loop runs on after a bad address, but ip does nothing once ok_ is false, so err is
        // set once. The one error number does not tell which element was bad.
        for (uint32_t v : a) ip(v, err);
        return *this;
    }
    // For rules that the other checks cannot express. The caller works out pass before the call,
    // even when an earlier check has failed, so the expression must be valid to evaluate for a bad
    // record too.
    Checks &that(bool pass, int err) {
        if (ok_ && !pass) fail(err);
        return *this;
    }
    // Lets a validator stop between checks when later steps depend on the earlier ones having
    // passed.
    bool ok() const { return ok_; }
    // Lets a validator return the chain itself as its int result.
    operator int() const { return ok_ ? 1 : 0; }

private:
    // Each caller tests ok_ first, so this runs at most once per object and a later check cannot
    // replace the first error.
    void fail(int err) {
        ok_ = false;
        cfg_errno = err;
    }
    const char *base_;
    size_t size_;
    bool ok_ = true;
};

// Takes the record size from the pointer's type, so p must point to a complete R; the room given
// to the text checks rests on it.
template <class R>
Checks checks(const R *p) {
    return Checks(p, sizeof(R));
}

}  // namespace

// A greeting of 15 characters together with a languageChoice of 9 reports only the greeting, which
// is checked first.
int validate_misc_settings(const MiscSettings *p) noexcept {
    return checks(p)
        .text(offsetof(MiscSettings, greetingMsg), 14, cfg_err("config misc greeting msg"))
        .text(offsetof(MiscSettings, welcomeMsg), 9, cfg_err("config misc welcome msg"))
        .text(offsetof(MiscSettings, adminPassword), 63, cfg_err("config misc admin password"))
        .range(p->mwiEnabled, 0, 1, cfg_err("config misc mwi enabled"))
        .flag(p->vqnEnabled, cfg_err("config misc vqn enabled"))
        .flag(p->networkLedEnabled, cfg_err("config misc network led enabled"))
        .flag(p->promptMode, cfg_err("config misc prompt mode"))
        .range(p->languageChoice, 0, 3, cfg_err("config misc language choice"));
}

// The addresses are checked whatever useStaticIp and useStaticTftp say, so a bad one fails the
// profile even when the flag is off. Entries left at 0 pass.
int validate_network_profile(const NetworkProfile *p) noexcept {
    return checks(p)
        .flag(p->useStaticIp, cfg_err("config network profile use static dhcp"))
        .flag(p->useStaticTftp, cfg_err("config network profile use static tftp"))
        .flag(p->modifiable, cfg_err("config network profile modifiable"))
        .ip(p->ipAddress, cfg_err("config network profile ip"))
        .ips(p->gateways, cfg_err("config network profile gateway ip"))
        .ips(p->tftpServers, cfg_err("config network profile tftp ip"))
        .ips(p->dnsServers, cfg_err("config network profile dns ip"))
        .text(offsetof(NetworkProfile, domainName), 63,
              cfg_err("config network profile domain name"));
}

// As in a network profile, the addresses are checked whether or not useStaticIp is set.
int validate_usb_settings(const UsbSettings *p) noexcept {
    return checks(p)
        .flag(p->useStaticIp, cfg_err("config usb use static dhcp"))
        .ip(p->ipAddress, cfg_err("config usb ip"))
        .ips(p->gateways, cfg_err("config usb gateway ip"))
        .ips(p->dnsServers, cfg_err("config usb dns ip"));
}

int validate_gmode_settings(const GlobalModeSettings *p) noexcept {
    // A named object instead of one chain, because the ring types need a loop in the middle; the
    // state carries over from one statement to the next.
    Checks c = checks(p);
    c.range(p->speakerVolume, 0, 6, cfg_err("config gmode speaker volume"))
        .range(p->handsetVolume, 0, 6, cfg_err("config gmode handset volume"))
        .range(p->headsetVolume, 0, 6, cfg_err("config gmode headset volume"))
        .range(p->dockSpeakerVolume, 0, 10, cfg_err("config gmode doc speaker volume"))
        .range(p->dockRingVolume, 0, 10, cfg_err("config gmode doc ring volume"))
        .range(p->lcdBrightness, 0, 15, cfg_err("config gmode lcd brightness"))
        .range(p->screenSaverTimeout, 0, 120, cfg_err("config gmode screen saver timeout"))
        .range(p->keypadLockTimeout, 0, 120, cfg_err("config gmode auto keypadpad lock timeout"))
        .flag(p->anyKeyAnswer, cfg_err("config gmode any key answer"));
    // The ring types lie 32 bytes apart, 31 characters and a NUL each: type 2 starts 64 bytes into
    // the array, and its check looks at bytes 64 to 95, never into type 3.
    for (size_t i = 0; i < GMODE_RING_TYPES; ++i)
        c.text(offsetof(GlobalModeSettings, ringTypes) + 32 * i, 31, cfg_err("config gmode ring type"));
    // The headset ring volume and the mode setting have no text of their
    // own: they report the texts nearest in meaning.
    return c.range(p->ringVolume, 0, 6, cfg_err("config gmode ring volume"))
        .range(p->headsetRingVolume, 0, 6, cfg_err("config gmode ring volume"))
        .range(p->alertPattern, 0, 4, cfg_err("config gmode alert pattern"))
        .flag(p->vibrateMode, cfg_err("config gmode vibrate mode"))
        .flag(p->silentMode, cfg_err("config gmode silent mode"))
        .flag(p->ledIndicatorOff, cfg_err("config gmode LED indicator off"))
        .range(p->modeSetting, 0, 2, cfg_err("config mode name"));
}

// The lower bounds of logFileSize (10) and numLogFiles (1) mean that a record filled with zeros
// does not pass.
int validate_syslog_settings(const SyslogSettings *p) noexcept {
    Checks c = checks(p);
    c.range(p->logFileSize, 10, 200, cfg_err("config syslog file size"))
        .range(p->numLogFiles, 1, 9, cfg_err("config syslog num files"))
        .range(p->logDestination, 0, 4, cfg_err("config syslog destination"))
        .ip(p->remoteServer, cfg_err("config syslog remote addr"))
        .range(p->kernelLogLevel, 0, 7, cfg_err("config syslog kernel level"))
        .range(p->kernelConsoleLogLevel, 0, 7, cfg_err("config syslog kernel console level"));
    // Every module's level must be 0 to 7, the syslog priorities. All modules share one error, so
    // cfg_errno does not tell which level was bad.
    for (uint16_t level : p->traceLevel)
        c.range(level, 0, 7, cfg_err("config syslog network svc level"));
    // Only the beginning is compared: rotated files ("messages.1") pass.
    const char *path = p->logFilePath;
    // 17 and 22 are the lengths of the two paths without their NUL, which is what leaves the end
    // open: "/var/log/messages.1" agrees in its first 17 bytes. A changed path needs its length
    // changed with it.
    return c.that(memcmp(path, "/var/log/messages", 17) == 0 ||
                      memcmp(path, "/etc/preserve/messages", 22) == 0,
                  cfg_err("config syslog file path"));
}

int validate_zelp_settings(const ZelpSettings *p) noexcept {
    Checks c = checks(p);
    // The names lie 128 bytes apart, so name 1 starts at byte 128 of the array, and 127 characters
    // with their NUL fill one place exactly.
    for (size_t i = 0; i < ZELP_SERVERS; ++i)
        c.text(offsetof(ZelpSettings, serverNames) + 128 * i, 127, cfg_err("config zelp telvane name"));
    // logBlfEnabled below accepts only 2 and 3, unlike the flags around it, so 0 or 1 there fails
    // the record.
    c.ips(p->serverAddrs, cfg_err("config zelp telvane ip"))
        .text(offsetof(ZelpSettings, rmtfRefName), 127, cfg_err("config zelp rmtf reference name"))
        .ip(p->rmtfRefAddr, cfg_err("config zelp rmtf reference ip"))
        .range(p->rmtfRefOption, 0, 2, cfg_err("config zelp rmtf reference option"))
        .text(offsetof(ZelpSettings, mlppIndicationStatus), 63,
              cfg_err("config zelp mlpp indication satus"))
        .text(offsetof(ZelpSettings, mlppPreemption), 63, cfg_err("config zelp preemption"))
        .range(p->dscpCallControl, 0, 255, cfg_err("config zelp dscp for zq2 device"))
        .range(p->dscpPhoneConfig, 0, 255, cfg_err("config zelp dscp for zelp phone config"))
        .range(p->dscpPhoneServices, 0, 255, cfg_err("config zelp dscp for zelp phone services"))
        .text(offsetof(ZelpSettings, loadInformation), 63, cfg_err("config zelp load information"))
        .flag(p->garpEnabled, cfg_err("config zelp g enabled garp"))
        .flag(p->advertiseG722, cfg_err("config zelp advertise g722 codec"))
        .flag(p->autoSelectLine, cfg_err("config zelp auto select line"))
        .range(p->logBlfEnabled, 2, 3, cfg_err("config zelp log blf enabled"))
        .range(p->webAccess, 0, 2, cfg_err("config zelp web access"))
        .range(p->phonebookWebAccess, 0, 3, cfg_err("config zelp phonebook web access"))
        .range(p->sendKeyAction, 0, 1, cfg_err("config zelo send key action"))
        .flag(p->adminPasswordTagExists, cfg_err("config zelp admin password tag exists"))
        .range(p->revertPriority, 0, 2, cfg_err("config zelp revert priority"))
        .text(offsetof(ZelpSettings, thumbButton1), 63, cfg_err("config zelp thumb button1"))
        .range(p->appButtonTimer, 0, 5, cfg_err("config zelp app button timer"))
        .range(p->appPriority, 0, 2, cfg_err("config zelp app priority"))
        .range(p->outOfRangeAlert, 0, 4, cfg_err("config zelp out of range alert"))
        .range(p->powerOffWhenCharging, 0, 1, cfg_err("Config zelp poweroff when charging"))
        .range(p->g722Support, 0, 2, cfg_err("Config zelp g722 codec support"))
        .range(p->barCodeSymbologyGroup, 0, 1, cfg_err("config zelp bar code symbology group"));
    // The scanner's switch and command text share the scanner's text; the
    // last setting has none of its own and reports the one row left over.
    return c.range(p->scannerSetting, 0, 1, cfg_err("config zelp scanner commands"))
        .text(offsetof(ZelpSettings, scannerCommands), 2047, cfg_err("config zelp scanner commands"))
        .range(p->extraSetting, 0, 8, cfg_err("config zelp file system verification"));
}

// The limits count characters without the NUL: a locale name may have 32 characters and needs a
// 33rd byte for its end.
int validate_ui_settings(const UiSettings *p) noexcept {
    Checks c = checks(p);
    c.flag(p->backlightOn, cfg_err("config ui backlight on"))
        .range(p->settingsAccess, 0, 2, cfg_err("config ui settings access"))
        .flag(p->speakerDisabled, cfg_err("config ui disable speaker"))
        .flag(p->speakerHeadsetDisabled, cfg_err("config ui disable speaker and headset"))
        .text(offsetof(UiSettings, userLocaleName), 32, cfg_err("config ui user locale name"))
        .text(offsetof(UiSettings, langCode), 5, cfg_err("config ui lang code"))
        .text(offsetof(UiSettings, userLocaleVersion), 32, cfg_err("config ui user locale version"))
        .text(offsetof(UiSettings, userLocaleCharset), 32,
              cfg_err("config ui user locale win char set"))
        .text(offsetof(UiSettings, networkLocaleName), 32, cfg_err("config ui network locale name"))
        .text(offsetof(UiSettings, networkLocaleVersion), 32,
              cfg_err("config ui network locale version"))
        .flag(p->dictEncoding, cfg_err("config ui dict encoding"))
        .flag(p->newDictEncoding, cfg_err("config ui new dict encoding"));
    // One check per element of lockWlanProfile, each 0 to 2; a bad one reports the same error
    // whichever profile it belongs to.
    for (int32_t lock : p->lockWlanProfile) c.range(lock, 0, 2, cfg_err("config ui lock wlan profile"));
    return c.text(offsetof(UiSettings, specialNumbers), 16, cfg_err("config ui special numbers"));
}

int validate_url_settings(const UrlSettings *p) noexcept {
    constexpr int kMax = 256;
    return checks(p)
        .url(offsetof(UrlSettings, servicesUrl), kMax, cfg_err("config url ser url"))
        .url(offsetof(UrlSettings, directoriesUrl), kMax, cfg_err("config url dir url"))
        .url(offsetof(UrlSettings, authenticationUrl), kMax, cfg_err("config url auth url"))
        .url(offsetof(UrlSettings, messagesUrl), kMax, cfg_err("config url msg url"))
        .url(offsetof(UrlSettings, proxyServerUrl), kMax, cfg_err("config url proxy server url"))
        .url(offsetof(UrlSettings, informationUrl), kMax, cfg_err("config url information url"))
        .url(offsetof(UrlSettings, idleUrl), kMax, cfg_err("config url idle url"))
        .url(offsetof(UrlSettings, pptUrl), kMax, cfg_err("config url ppt url"))
        .that(p->idleTimeout >= 0, cfg_err("config url idle timeout"));
}

// deviceSecurityMode starts at 1, so a record filled with zeros fails on its first check.
int validate_security_settings(const SecuritySettings *p) noexcept {
    return checks(p)
        .range(p->deviceSecurityMode, 1, 3, cfg_err("config sec device security mode"))
        .flag(p->rmtfIsSecure, cfg_err("config sec rmtf is secure"))
        .range(p->enrlAuthMode, 0, 3, cfg_err("config sec enrl auth mode"))
        .text(offsetof(SecuritySettings, enrlProcessNodeName), 128,
              cfg_err("config sec enrl process node name"))
        .flag(p->cfgIsEncrypted, cfg_err("config sec is cfg encrypted"))
        .range(p->fipsMode, 0, 2, cfg_err("config sec fips mode"));
}

int validate_wlan_profile(const WlanProfile *p) noexcept {
    // Compared in double precision, so the single-precision value nearest
    // 7.9 (just above it) fails. A NaN is no bandwidth and fails too.
    double surplus = p->surplusBandwidth;
    // Worked out ahead of the chain but reported in its turn, after minPhyRate: a profile with
    // both values bad reports the rate.
    bool surplus_ok = surplus >= 0.0 && surplus <= 7.9;
    // The key, password and certificate fields are checked whatever securityMode says, so a bad
    // value left in an unused one fails the whole profile.
    return checks(p)
        .flag(p->enabled, cfg_err("config wlan profile enabled"))
        .range(p->bandMode, 0, 5, cfg_err("config wlan profile ag mode"))
        .text(offsetof(WlanProfile, ssid), 32, cfg_err("config wlan profile ssid ssid"))
        .range(p->voicePsp, 0, 4, cfg_err("config wlan profile voice psp"))
        .range(p->minPhyRate, 1000000, 54000000, cfg_err("config wlan profile min phy rate"))
        .that(surplus_ok, cfg_err("config wlan profile surplus bandwidth"))
        .range(p->securityMode, 0, 8, cfg_err("config wlan profile wlan security mode"))
        .text(offsetof(WlanProfile, userName), 63, cfg_err("config wlan profile username"))
        .text(offsetof(WlanProfile, password), 63, cfg_err("config wlan profile password"))
        .text(offsetof(WlanProfile, passphrase), 63, cfg_err("config wlan profile passphrase"))
        .range(p->staticKeyStyle, 0, 1, cfg_err("config wlan profile static key style"))
        .range(p->txKeyIndex, 0, 3, cfg_err("config wlan profile tx key"))
        .text(offsetof(WlanProfile, certFile), 63, cfg_err("config wlan profile cert file name"))
        .range(p->certSource, 0, 3, cfg_err("config wlan profile use manuf installed cert"))
        .range(p->wmOption52, 0, 2, cfg_err("config wlan profile scan behavior"))
        .flag(p->wmOption60, cfg_err("config wlan profile scan restricted data rate"))
        .flag(p->wmOption80, cfg_err("config wlan profile single ap"));
}

// The alternate server's name is checked even when useAltAvalancheServer is 0, so it must be a
// valid or empty text in either case.
int validate_wavelink_settings(const WavelinkSettings *p) noexcept {
    Checks c = checks(p);
    c.text(offsetof(WavelinkSettings, enablerVersion), 255, cfg_err("config wavelink enabler version"))
        .text(offsetof(WavelinkSettings, avalancheServer), 64, cfg_err("config wavelink avalancheserver"))
        .flag(p->useAltAvalancheServer, cfg_err("config wavelink use alternate avalanche server err"))
        .text(offsetof(WavelinkSettings, altAvalancheServer), 64,
              cfg_err("config wavelink alt_avalancheserver"))
        .flag(p->enabled, cfg_err("config wavelink enable"));
    // The further texts have no text of their own; they follow the enabler
    // version in the record and report its text.
    for (size_t i = 0; i < WAVELINK_FURTHER_TEXTS; ++i)
        c.text(offsetof(WavelinkSettings, furtherTexts) + 100 * i, 100,
               cfg_err("config wavelink enabler version"));
    return c;
}

int validate_service(ServiceEntry e) noexcept {
    return checks(&e)
        .range(e.category, 0, 32, cfg_err("config phone services category"))
        .range(e.type, 0, 32, cfg_err("config phone services type"))
        .text(offsetof(ServiceEntry, displayName), 255, cfg_err("config phone services displayname"))
        .text(offsetof(ServiceEntry, name), 255, cfg_err("config phone services name"))
        .text(offsetof(ServiceEntry, url), 255, cfg_err("config phone services url"))
        .text(offsetof(ServiceEntry, vendor), 255, cfg_err("config phone services vendor"))
        .text(offsetof(ServiceEntry, version), 255, cfg_err("config phone services version"))
        .text(offsetof(ServiceEntry, id), 255, cfg_err("config phone services id"));
}

int validate_services_settings(const ServicesSettings *p) noexcept {
    Checks c = checks(p);
    c.range(p->provisioning, 0, 10, cfg_err("config phone services provisioning"))
        .range(p->pkiAuthForHttps, 0, 10, cfg_err("config phone services pkiAuthForHttps"))
        .range(p->numOfServices, 0, MAX_SERVICES, cfg_err("config phone services no of services"));
    // A separate return is needed because the loop below takes numOfServices as its bound, whereas
    // a chain would simply go on. MAX_SERVICES itself is a valid count.
    if (!c.ok()) return 0;
    // The count passed its range check, so every entry looked at is inside
    // the record.
    for (int i = 0; i < p->numOfServices; ++i) {
        // A failing entry has already put its field's error in cfg_errno; the log line adds which
        // entry it was. Entries from numOfServices on are not looked at, so old contents there do
        // no harm to the result.
        if (!validate_service(p->services[i])) {
            // Counted from 1: the entry at index 0 is logged as service[1].
            syslog(LOG_ERR, "Error validating service[%d]", i + 1);
            return 0;
        }
    }
    // Reached with a count of 0 as well: a record without services is valid.
    return 1;
}
