// Settings validators. Each checks a record's fields in a fixed order and
// stops at the first that fails: it sets cfg_errno to that field's
// configuration text (cfg_errs) and returns 0. Valid records give 1. Setters
// only log a failure; the record is stored all the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib4619/config/cfg_errs.h"
#include "lib4619/config/settings.h"
#include "lib4619/config/wlan_profile.h"

// Index into cfg_errs of the field whose check failed last in this thread;
// set only by a failing check. Each thread has its own, so a setter reads
// the field its own validator failed on even while another thread validates
// another section.
extern thread_local int cfg_errno;

// The check rules; each returns 1 when the value passes.
// Text: at most max printable characters (0x20..0x7E) before the NUL, which
// is looked for among the first max + 1 bytes only.
int validate_string(const char *s, int max) noexcept;
// The text rule for a field with only room bytes left in its record: the NUL
// is looked for among the first min(max + 1, room) bytes, so an unterminated
// field fails instead of being read past the record's end.
int validate_string_within(const char *s, int max, size_t room) noexcept;
int validate_int(int v, int lo, int hi) noexcept;
int validate_boolean(unsigned v) noexcept;
// 0 (none), or a first octet (the byte at the lowest address) of 1..223.
int validate_ip(uint32_t a) noexcept;
// The text rule, then empty or beginning with "http://".
int validate_url(const char *s, int max) noexcept;
int validate_url_within(const char *s, int max, size_t room) noexcept;

int validate_misc_settings(const MiscSettings *p) noexcept;
int validate_network_profile(const NetworkProfile *p) noexcept;
int validate_usb_settings(const UsbSettings *p) noexcept;
int validate_gmode_settings(const GlobalModeSettings *p) noexcept;
int validate_syslog_settings(const SyslogSettings *p) noexcept;
int validate_zelp_settings(const ZelpSettings *p) noexcept;
int validate_ui_settings(const UiSettings *p) noexcept;
int validate_url_settings(const UrlSettings *p) noexcept;
int validate_security_settings(const SecuritySettings *p) noexcept;
int validate_wlan_profile(const WlanProfile *p) noexcept;
int validate_wavelink_settings(const WavelinkSettings *p) noexcept;
int validate_services_settings(const ServicesSettings *p) noexcept;
int validate_service(ServiceEntry e) noexcept;
