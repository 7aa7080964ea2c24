/* The configuration store: one System V shared-memory segment that the
 * configuration manager creates and fills, guarded section by section by a
 * set of 16 System V semaphores, and the accessors every handset process
 * reads and changes its settings through.
 *
 * Getters copy one whole section record into a caller-owned buffer of the
 * record's exact size; setters compare, validate (validation only logs),
 * store and announce the change to the configuration manager. Results: 1
 * success, 0 failure, unless stated; a NULL record is refused with 0. */
#ifndef LIB4619_CONFIG_STORE_H
#define LIB4619_CONFIG_STORE_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"
#include "lib4619/config/settings.h"
#include "lib4619/config/wlan_profile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Section numbers; semaphore n guards section n. 5 and 10 guard nothing. */
typedef enum CfgSection {
    CFG_SECTION_WLAN_PROFILES = 0,
    CFG_SECTION_PROFILE_NAMES = 1,
    CFG_SECTION_NETWORK_PROFILES = 2,
    CFG_SECTION_ZELP = 3,
    CFG_SECTION_MISC = 4,
    CFG_SECTION_SYSLOG = 6,
    CFG_SECTION_UI = 7,
    CFG_SECTION_URL = 8,
    CFG_SECTION_SECURITY = 9,
    CFG_SECTION_STATUS = 11,
    CFG_SECTION_USB = 12,
    CFG_SECTION_GLOBAL_MODE = 13,
    CFG_SECTION_WAVELINK = 14,
    CFG_SECTION_SERVICES = 15
} CfgSection;

enum {
    CFG_SEMAPHORES = 16,
    CFG_PROFILES = 4,
    CFG_NAME_SIZE = 64,
    CFG_STORE_SIZE = 56568
};

/* Manufacturing record, written by the configuration manager, read without a
 * lock. Its first field is the product identifier; readers keep at most 11
 * characters of it. */
typedef struct MfgInfo {
    char productId[12];
    uint8_t rest[144];
} MfgInfo;

/* MfgVar validity-mask bits, one per element. */
enum {
    MFG_ELEM_BYTES6 = 0x01,
    MFG_ELEM_WORD12 = 0x02,
    MFG_ELEM_WORD16 = 0x04,
    MFG_ELEM_WORD20 = 0x08,
    MFG_ELEM_WORD24 = 0x10,
    MFG_ELEM_WORD28 = 0x20,
    MFG_ELEM_WORD32 = 0x40,
    MFG_ELEM_TEXT = 0x80
};

/* Manufacturing variables: a validity mask, then one element per mask bit. */
typedef struct MfgVar {
    uint32_t validMask;
    uint8_t bytes6[6];
    uint8_t reserved10[2];
    uint32_t words[6]; /* the elements of bits 0x02 to 0x40, in bit order */
    char text[20];     /* at most 19 characters */
} MfgVar;

typedef struct PhoneCfgStore {
    uint8_t reserved0[4];
    MiscSettings misc;                           /* section 4 */
    char profileNames[CFG_PROFILES][CFG_NAME_SIZE]; /* section 1 */
    WlanProfile wlanProfiles[CFG_PROFILES];      /* section 0 */
    char promptUserName[64];                     /* section 0 */
    char promptPassword[64];                     /* section 0 */
    NetworkProfile networkProfiles[CFG_PROFILES]; /* section 2 */
    UsbSettings usb;                             /* section 12 */
    GlobalModeSettings globalMode;               /* section 13 */
    uint8_t reserved6160[844];
    SyslogSettings syslog;     /* section 6 */
    ZelpSettings zelp;         /* section 3 */
    UiSettings ui;             /* section 7 */
    UrlSettings url;           /* section 8 */
    SecuritySettings security; /* section 9 */
    MfgInfo mfgInfo;           /* no lock */
    MfgVar mfgVar;             /* no lock */
    StatusInfo status;         /* section 11 */
    uint8_t reserved13500[4];
    WavelinkSettings wavelink; /* section 14 */
    ServicesSettings services; /* section 15 */
} PhoneCfgStore;

/* Getters. An index above 3 (taken unsigned, so -1 too) means the selected
 * profile; with none selected nothing is copied and the result is still 1. */
L4619_API int getNetworkProfile(NetworkProfile *out, int index) L4619_NOEXCEPT;
L4619_API int getSelectedNetworkProfile(NetworkProfile *out) L4619_NOEXCEPT;
L4619_API int getZELPSettings(ZelpSettings *out) L4619_NOEXCEPT;
L4619_API int getMiscSettings(MiscSettings *out) L4619_NOEXCEPT;
L4619_API int getSyslogSettings(SyslogSettings *out) L4619_NOEXCEPT;
L4619_API int getUISettings(UiSettings *out) L4619_NOEXCEPT;
L4619_API int getURLSettings(UrlSettings *out) L4619_NOEXCEPT;
L4619_API int getSecuritySettings(SecuritySettings *out) L4619_NOEXCEPT;
L4619_API int getStatusInfo(StatusInfo *out) L4619_NOEXCEPT;
/* A DHCP-configured USB interface reports the address and mask of its
 * network record "usb0"; 0 when that record cannot be read. */
L4619_API int getUSBSettings(UsbSettings *out) L4619_NOEXCEPT;
/* Out-of-range volumes are replaced in the copy; the store keeps them. */
L4619_API int getGlobalModeSettings(GlobalModeSettings *out) L4619_NOEXCEPT;
L4619_API int getWavelinkSettings(WavelinkSettings *out) L4619_NOEXCEPT;
L4619_API int getServicesSettings(ServicesSettings *out) L4619_NOEXCEPT;

/* Setters: an unchanged record is neither validated, stored nor announced,
 * and still returns 1. A record that fails validation is logged, stored and
 * announced all the same. */
L4619_API int setNetworkProfile(const NetworkProfile *p, int index) L4619_NOEXCEPT;
L4619_API int setSelectedNetworkProfile(const NetworkProfile *p) L4619_NOEXCEPT;
L4619_API int setZELPSettings(const ZelpSettings *p) L4619_NOEXCEPT;
L4619_API int setMiscSettings(const MiscSettings *p) L4619_NOEXCEPT;
L4619_API int setSyslogSettings(const SyslogSettings *p) L4619_NOEXCEPT;
L4619_API int setUISettings(const UiSettings *p) L4619_NOEXCEPT;
L4619_API int setURLSettings(const UrlSettings *p) L4619_NOEXCEPT;
L4619_API int setSecuritySettings(const SecuritySettings *p) L4619_NOEXCEPT;
L4619_API int setUSBSettings(const UsbSettings *p) L4619_NOEXCEPT;
L4619_API int setGlobalModeSettings(const GlobalModeSettings *p) L4619_NOEXCEPT;
L4619_API int setWavelinkSettings(const WavelinkSettings *p) L4619_NOEXCEPT;
L4619_API int setServicesSettings(const ServicesSettings *p) L4619_NOEXCEPT;

/* Manufacturing records, copied without a lock. */
L4619_API int getMfgInfo(MfgInfo *out) L4619_NOEXCEPT;
L4619_API int getMfgVar(MfgVar *out) L4619_NOEXCEPT;
/* bit must be exactly one of the MFG_ELEM_* bits and valid in the mask:
 * copies the element (6 or 4 bytes, or the text with its NUL, at most 20
 * bytes) and returns 1; 0 otherwise; -1 when the store cannot be attached. */
L4619_API int getMfgInfoElem(int bit, void *out) L4619_NOEXCEPT;

/* 1 when the candidate differs from the stored record in anything but the
 * services' ids (or an update is forced). */
L4619_API int CompareServicesData(const ServicesSettings *stored,
                                  const ServicesSettings *candidate) L4619_NOEXCEPT;
/* Logs the provisioning word and every service's name at LOG_DEBUG. */
L4619_API void dump_svc_cfg(const ServicesSettings *s) L4619_NOEXCEPT;
/* Detaches the store; the next accessor attaches again. */
L4619_API int cleanup(void) L4619_NOEXCEPT;

#ifdef __cplusplus
}
#endif

static_assert(sizeof(MfgInfo) == 156, "MfgInfo layout");
static_assert(sizeof(MfgVar) == 56, "MfgVar layout");
static_assert(offsetof(MfgVar, bytes6) == 4, "MfgVar layout");
static_assert(offsetof(MfgVar, words) == 12, "MfgVar layout");
static_assert(offsetof(MfgVar, text) == 36, "MfgVar layout");

static_assert(sizeof(PhoneCfgStore) == CFG_STORE_SIZE, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, misc) == 4, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, profileNames) == 124, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, wlanProfiles) == 380, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, promptUserName) == 5116, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, promptPassword) == 5180, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, networkProfiles) == 5244, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, usb) == 5820, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, globalMode) == 5884, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, reserved6160) == 6160, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, syslog) == 7004, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, zelp) == 7220, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, ui) == 10524, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, url) == 10808, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, security) == 12872, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, mfgInfo) == 13028, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, mfgVar) == 13184, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, status) == 13240, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, status.selectedProfile) == 13284, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, reserved13500) == 13500, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, wavelink) == 13504, "PhoneCfgStore layout");
static_assert(offsetof(PhoneCfgStore, services) == 14700, "PhoneCfgStore layout");

#endif
