/* The section records of the configuration store. Every handset process
 * copies them by value, so their sizes and field offsets are fixed: the
 * assertions below hold them to the layout the configuration manager writes.
 *
 * Integers are little-endian of the stated width; addresses are IPv4 in
 * network byte order (first octet at the lowest address), 0 meaning none;
 * texts are NUL-terminated within their field. A stored record may hold any
 * value (validation only logs), so readers bound every text and clamp every
 * number they act on. Bytes named reserved are not used by the library and
 * are copied unchanged. */
#ifndef LIB4619_CONFIG_SETTINGS_H
#define LIB4619_CONFIG_SETTINGS_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Section 4. */
typedef struct MiscSettings {
    char greetingMsg[15];
    char welcomeMsg[10];
    /* The number in a reserved field's name is its byte offset, here 15 + 10 = 25. These bytes
       fill the gap before the 4-byte aligned languageChoice at 28; as a named member they are
       carried by a struct copy, which C does not promise for padding. */
    uint8_t reserved25[3];
    int32_t languageChoice; /* 0..3 */
    int32_t vqnEnabled;
    char adminPassword[64]; /* the network daemon keeps 63 characters of it */
    int32_t networkLedEnabled;
    int32_t promptMode;
    int32_t mwiEnabled;
    int32_t reserved112;
    int32_t promptedCredentials; /* non-zero: profile 0's credentials live in the prompted fields */
} MiscSettings;

/* Section 2: four of them; the selected one drives the wireless interface. */
typedef struct NetworkProfile {
    /* This flag and useStaticTftp are independent: a DHCP profile can still take its TFTP servers
       from the record. */
    int32_t useStaticIp;   /* 1 configure the interface from here, 0 DHCP */
    int32_t useStaticTftp; /* 1 the TFTP servers below override DHCP's */
    int32_t modifiable;
    /* Because addresses keep network order in memory, the first octet is the low byte of the
       little-endian integer, and a 24-bit mask reads as 0x00FFFFFF. Compare such values for
       equality; greater and less do not follow address order. */
    uint32_t ipAddress;
    uint32_t subnetMask;
    uint32_t gateways[5];
    uint32_t tftpServers[2];
    uint32_t dnsServers[8];
    char domainName[64];
} NetworkProfile;

/* Section 12: the USB interface. */
typedef struct UsbSettings {
    /* With 0 here, a record read through the getter is not a byte copy of the stored one, so
       writing it back can change the stored address and mask. */
    int32_t useStaticIp; /* 0: the getter reports the DHCP address and mask */
    uint32_t ipAddress;
    uint32_t subnetMask;
    uint32_t gateways[5];
    uint32_t dnsServers[8];
} UsbSettings;

/* The count sizes ringTypes: 7 texts of 32 bytes are 224 bytes, from offset 24 up to ringVolume at
   248. Another count moves the later fields and stops the build at the assertions. */
enum { GMODE_RING_TYPES = 7 };

/* Section 13: audio and handset behaviour. */
typedef struct GlobalModeSettings {
    /* The volumes are unsigned, so a negative number stored here reads back as a large one: -1
       becomes 65535. An upper clamp is therefore enough for ranges that start at 0. */
    uint16_t speakerVolume;     /* 0..6 */
    uint16_t handsetVolume;     /* 0..6 */
    uint16_t headsetVolume;     /* 0..6 */
    uint16_t btHeadsetVolume;
    uint16_t dockSpeakerVolume; /* 0..10 */
    uint16_t dockRingVolume;    /* 0..10 */
    uint16_t reserved12;
    uint16_t lcdBrightness;      /* 0..15 */
    uint16_t screenSaverTimeout; /* 0..120 */
    uint16_t keypadLockTimeout;  /* 0..120 */
    int32_t anyKeyAnswer;
    /* Ring type i starts at 24 + 32 * i, so the last one, i = 6, starts at 216. An entry holds 31
       characters and a NUL. */
    char ringTypes[GMODE_RING_TYPES][32];
    uint16_t ringVolume; /* 0..6 */
    uint8_t reserved250[2];
    uint16_t alertPattern; /* 0..4 */
    uint16_t vibrateMode;
    uint16_t silentMode;
    uint8_t reserved258[2];
    int32_t ledIndicatorOff;
    uint8_t reserved264[2];
    /* One byte wide among 16-bit fields; a write through a wider pointer would also change
       reserved267. */
    uint8_t modeSetting; /* 0..2 */
    uint8_t reserved267;
    uint16_t headsetRingVolume; /* 0..6 */
    uint8_t reserved270[6];
} GlobalModeSettings;

/* SYSLOG_MODULES gives the trace table 20 * 2 = 40 bytes, offsets 2..41. SYSLOG_PATH_SIZE makes
   the path end at 150 + 66 = 216, a multiple of 4, so the record needs no tail padding. */
enum { SYSLOG_MODULES = 20, SYSLOG_PATH_SIZE = 66 };

/* Section 6, and the syslog flash file. */
typedef struct SyslogSettings {
    uint16_t reserved0;
    /* An index of 20 or more would fall in reserved42, so check the index against SYSLOG_MODULES
       as well as the level against 7. */
    uint16_t traceLevel[SYSLOG_MODULES]; /* per process-name table index, 0..7 */
    uint8_t reserved42[88];
    /* The ranges of this field and numLogFiles exclude 0, so a zero-filled record is out of range,
       and a reader has to raise small values as well as cut large ones. */
    uint16_t logFileSize;    /* 10..200 */
    uint16_t numLogFiles;    /* 1..9 */
    uint16_t logDestination; /* 0..4 */
    uint8_t debugTimer[4];
    uint32_t remoteServer;
    uint8_t reserved144[2];
    uint16_t kernelLogLevel;        /* 0..7 */
    uint16_t kernelConsoleLogLevel; /* 0..7 */
    char logFilePath[SYSLOG_PATH_SIZE];
} SyslogSettings;

/* The one count sizes both serverNames and serverAddrs. Name i starts at 128 * i and address i at
   640 + 4 * i, so for i = 4 they are at 512 and 656. */
enum { ZELP_SERVERS = 5 };

/* Section 3: call control. */
typedef struct ZelpSettings {
    char serverNames[ZELP_SERVERS][128];
    uint32_t serverAddrs[ZELP_SERVERS];
    uint8_t reserved660[40];
    char rmtfRefName[128];
    uint32_t rmtfRefAddr;
    uint8_t reserved832[4];
    int32_t rmtfRefOption; /* 0..2 */
    uint8_t reserved840[4];
    char mlppIndicationStatus[64];
    char mlppPreemption[64];
    uint8_t reserved972[4];
    int32_t dscpCallControl;   /* 0..255 */
    /* A TOS byte carries the 6-bit DSCP in its upper bits, so the shift by 2 turns 184 into 46.
       The unshifted byte can exceed 63, the largest DSCP there is. */
    int32_t dscpPhoneConfig;   /* 0..255: tftp's IP TOS byte; >> 2 for the priority script */
    int32_t dscpPhoneServices; /* 0..255 */
    char loadInformation[64];
    int32_t garpEnabled;
    /* Zero does not mean off here. Compare with 1 to find the disabled state, since a plain
       non-zero test gets 0 and 1 the wrong way round. */
    int32_t webAccess; /* 0 or 2 enable the web server, 1 disables it */
    int32_t adminPasswordTagExists;
    int32_t revertPriority; /* 0..2 */
    char thumbButton1[64];
    int32_t sendKeyAction; /* 0..1 */
    uint8_t reserved1136[4];
    int32_t phonebookWebAccess; /* 0..3 */
    int32_t advertiseG722;
    /* Both values in range are non-zero, so a truth test cannot tell 2 from 3, and a zero-filled
       record is out of range. */
    uint16_t logBlfEnabled; /* 2..3 */
    uint8_t reserved1150[70];
    int32_t appButtonTimer;       /* 0..5 */
    int32_t appPriority;          /* 0..2 */
    int32_t outOfRangeAlert;      /* 0..4 */
    int32_t powerOffWhenCharging; /* 0..1 */
    int32_t g722Support;          /* 0..2 */
    int32_t autoSelectLine;
    int32_t barCodeSymbologyGroup; /* 0..1 */
    int32_t scannerSetting;        /* 0..1 */
    char scannerCommands[2048];
    int32_t extraSetting; /* 0..8 */
} ZelpSettings;

/* Section 7. */
typedef struct UiSettings {
    int32_t backlightOn;
    uint8_t reserved4[4];
    int32_t settingsAccess; /* 0..2 */
    int32_t speakerDisabled;
    int32_t speakerHeadsetDisabled;
    /* The 33-byte locale texts hold 32 characters and a NUL. Character arrays pack without gaps,
       so they sit at offsets such as 53 and 59, and reserved191 then brings dictEncoding to the
       aligned offset 192. */
    char userLocaleName[33];
    char langCode[6]; /* "en" stands in when the record cannot be read */
    char userLocaleVersion[33];
    char userLocaleCharset[33]; /* "iso-8859-1" stands in when the record cannot be read */
    char networkLocaleName[33];
    char networkLocaleVersion[33];
    uint8_t reserved191;
    int32_t dictEncoding;
    int32_t newDictEncoding;
    int32_t lockWlanProfile[4]; /* 0..2 each */
    char specialNumbers[17];
    uint8_t reserved233[51];
} UiSettings;

/* Room for 256 characters and the NUL. Seven such fields in a row take 7 * 257 = 1799 bytes, so
   one reserved byte is needed to put idleTimeout at 1800. */
enum { URL_FIELD_SIZE = 257 };

/* Section 8: each URL is empty or begins with "http://". */
typedef struct UrlSettings {
    /* A URL is empty when its first byte is NUL, so test for that before checking the prefix. */
    char servicesUrl[URL_FIELD_SIZE];
    char directoriesUrl[URL_FIELD_SIZE];
    char authenticationUrl[URL_FIELD_SIZE];
    char messagesUrl[URL_FIELD_SIZE];
    char proxyServerUrl[URL_FIELD_SIZE];
    char informationUrl[URL_FIELD_SIZE];
    char idleUrl[URL_FIELD_SIZE];
    uint8_t reserved1799;
    /* Signed, so a stored value can be negative and has to be raised to 0 before use as a time. */
    int32_t idleTimeout; /* 0 or more */
    /* Stands apart from the other seven URLs, behind idleTimeout, so stepping through adjacent
       fields from servicesUrl does not reach it. */
    char pptUrl[URL_FIELD_SIZE];
    uint8_t reserved2061[3];
} UrlSettings;

/* Section 9. */
typedef struct SecuritySettings {
    int32_t deviceSecurityMode; /* 1..3 */
    int32_t rmtfIsSecure;
    int32_t enrlAuthMode; /* 0..3 */
    int32_t enrlPort;
    char enrlProcessNodeName[129];
    uint8_t reserved145[3];
    int32_t cfgIsEncrypted;
    uint8_t fipsMode; /* 0..2 */
    uint8_t reserved153[3];
} SecuritySettings;

enum { WAVELINK_FURTHER_TEXTS = 8 };

/* Section 14: the device-management client. Its validator's bounds leave
 * some texts no room for the NUL inside their own field; writers keep each
 * text one character shorter than its field. */
typedef struct WavelinkSettings {
    int32_t enabled;
    /* useAltAvalancheServer follows directly, so a reader that ignores the field's size would run
       on into that number when all 64 bytes are used. Copy at most 64 bytes and add a terminator. */
    char avalancheServer[64];
    int32_t useAltAvalancheServer;
    char altAvalancheServer[65];
    uint8_t reserved137[3];
    char enablerVersion[255];
    char furtherTexts[WAVELINK_FURTHER_TEXTS][100];
    uint8_t reserved1195;
} WavelinkSettings;

/* One phone service (MIDlet suite or other). */
typedef struct ServiceEntry {
    /* compare_services compares an entry as raw bytes up to id, so clear the entry before filling
       it: leftover bytes after a NUL would count as a change. */
    int32_t type;     /* 0..32 */
    int32_t category; /* 0..32 */
    char displayName[255];
    char name[255];
    char url[255];
    char vendor[255];
    char version[25];
    /* Has to stay last: compare_services compares just the bytes before this field's offset, 1053,
       so a change in a field added behind it would go unnoticed. */
    char id[255]; /* the suite id; not part of the change comparison */
} ServiceEntry;

/* Also the upper limit that services_in_use applies. Raising it grows the record by 1308 bytes per
   service and stops the build at the size assertion. */
enum { MAX_SERVICES = 32 };

/* Section 15. */
typedef struct ServicesSettings {
    int32_t provisioning;    /* 0..10 */
    int32_t pkiAuthForHttps; /* 0..10 */
    /* Signed and possibly out of range, so pass it through services_in_use before using it as a
       loop bound: -1 gives 0 and 40 gives 32. */
    int32_t numOfServices;   /* 0..32; entries beyond it are not in use */
    /* Entry i starts at 12 + 1308 * i, so the last one starts at 40560. Copying the record moves
       all 32 entries whatever numOfServices says, nearly 42 KB, which matters on a small thread
       stack. */
    ServiceEntry services[MAX_SERVICES];
} ServicesSettings;

/* StatusInfo flags word (offset 48). */
enum {
    /* The values are separate bits, so states combine: 0x1 | 0x2 | 0x4 = 0x7 is a call with RTP in
       both directions, and clearing 0x2 leaves 0x5. Test one bit with a mask, not with equality. */
    STATUS_FLAG_CALL_ACTIVE = 0x1,
    STATUS_FLAG_RTP_OUT = 0x2,
    STATUS_FLAG_RTP_IN = 0x4,
    STATUS_FLAG_VAD = 0x8,
    STATUS_FLAG_MULTICAST = 0x10
};

/* StatusInfo DPM-disable mask (offset 72). */
enum {
    /* A set bit turns its item off, so 0 disables nothing, and 0x2 | 0x8 = 0xA disables firmware
       update and PAC provisioning together. */
    DPM_DISABLE_CERT_GENERATION = 0x1,
    DPM_DISABLE_FIRMWARE_UPDATE = 0x2,
    DPM_DISABLE_DPM_INIT = 0x4,
    DPM_DISABLE_PAC_PROVISION = 0x8
};

enum { STATUS_TFTP_WORDS = 11, STATUS_LED_PAIRS = 8 };

/* Section 11: the handset's run-time status, owned by the configuration
 * manager and changed field by field through the status setters. */
typedef struct StatusInfo {
    /* A change is announced without saying which of the 11 words it was, so a listener has to read
       the array again. */
    int32_t tftpStatus[STATUS_TFTP_WORDS];
    /* -1 is a normal value here, so test for it before using the field as an index into the four
       network profiles. */
    int32_t selectedProfile; /* 0..3, -1 none */
    int32_t flags;           /* STATUS_FLAG_* */
    int32_t rtpStreams;
    int32_t dspChannels;
    int32_t uiActive;
    int32_t tosValue;
    int32_t dspActive;
    uint32_t dpmDisable; /* DPM_DISABLE_* */
    /* No event follows a change, so a process that needs the current address has to read the
       record. */
    uint32_t loadServer;
    int32_t reserved80[2];
    /* These stay as they were when a profile is selected without details, so they can belong to an
       earlier selection. */
    int32_t selectedProfileDetails[4];
    int32_t dtimPeriod;
    /* The setter stores at most 63 characters, which keeps the last byte for the NUL. */
    char apName[64];
    int32_t preserveSyslog;
    int32_t signalStrength;
    int32_t cfgDecryptStatus;
    uint8_t reserved184[8];
    /* Pair i is ledFirst[i] with ledSecond[i], held in two arrays and not as adjacent words: pair
       3 lies at offsets 204 and 236. */
    int32_t ledFirst[STATUS_LED_PAIRS];
    int32_t ledSecond[STATUS_LED_PAIRS];
    int32_t tryRoaming;
} StatusInfo;

#ifdef __cplusplus
}
#endif

/* static_assert is a keyword in C++ and comes from assert.h in C11, so users in both languages
   check the same numbers at compile time. A failure means the record no longer matches what
   processes built with the old layout read and write; editing the asserted number does not cure
   that. */
static_assert(sizeof(MiscSettings) == 120, "MiscSettings layout");
static_assert(offsetof(MiscSettings, welcomeMsg) == 15, "MiscSettings layout");
static_assert(offsetof(MiscSettings, languageChoice) == 28, "MiscSettings layout");
static_assert(offsetof(MiscSettings, vqnEnabled) == 32, "MiscSettings layout");
static_assert(offsetof(MiscSettings, adminPassword) == 36, "MiscSettings layout");
static_assert(offsetof(MiscSettings, networkLedEnabled) == 100, "MiscSettings layout");
static_assert(offsetof(MiscSettings, promptMode) == 104, "MiscSettings layout");
static_assert(offsetof(MiscSettings, mwiEnabled) == 108, "MiscSettings layout");
static_assert(offsetof(MiscSettings, reserved112) == 112, "MiscSettings layout");
static_assert(offsetof(MiscSettings, promptedCredentials) == 116, "MiscSettings layout");

static_assert(sizeof(NetworkProfile) == 144, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, useStaticTftp) == 4, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, modifiable) == 8, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, ipAddress) == 12, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, subnetMask) == 16, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, gateways) == 20, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, tftpServers) == 40, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, dnsServers) == 48, "NetworkProfile layout");
static_assert(offsetof(NetworkProfile, domainName) == 80, "NetworkProfile layout");

/* Sixteen 4-byte words and no padding. The address lists lie at 12 and 32, against 20 and 48 in
   NetworkProfile, so a pointer to one record cannot stand in for the other. */
static_assert(sizeof(UsbSettings) == 64, "UsbSettings layout");
static_assert(offsetof(UsbSettings, ipAddress) == 4, "UsbSettings layout");
static_assert(offsetof(UsbSettings, subnetMask) == 8, "UsbSettings layout");
static_assert(offsetof(UsbSettings, gateways) == 12, "UsbSettings layout");
static_assert(offsetof(UsbSettings, dnsServers) == 32, "UsbSettings layout");

/* The int32_t members make the size a multiple of 4; reserved270 fills the record up to 270 + 6 =
   276. */
static_assert(sizeof(GlobalModeSettings) == 276, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, handsetVolume) == 2, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, headsetVolume) == 4, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, btHeadsetVolume) == 6, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, dockSpeakerVolume) == 8, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, dockRingVolume) == 10, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, reserved12) == 12, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, lcdBrightness) == 14, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, screenSaverTimeout) == 16, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, keypadLockTimeout) == 18, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, anyKeyAnswer) == 20, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, ringTypes) == 24, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, ringVolume) == 248, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, alertPattern) == 252, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, vibrateMode) == 254, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, silentMode) == 256, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, ledIndicatorOff) == 260, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, modeSetting) == 266, "GlobalModeSettings layout");
static_assert(offsetof(GlobalModeSettings, headsetRingVolume) == 268, "GlobalModeSettings layout");

/* remoteServer is the one 32-bit field and gives the record its 4-byte alignment; debugTimer's 4
   bytes before it bring it to 140. */
static_assert(sizeof(SyslogSettings) == 216, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, traceLevel) == 2, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, logFileSize) == 130, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, numLogFiles) == 132, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, logDestination) == 134, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, debugTimer) == 136, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, remoteServer) == 140, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, kernelLogLevel) == 146, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, kernelConsoleLogLevel) == 148, "SyslogSettings layout");
static_assert(offsetof(SyslogSettings, logFilePath) == 150, "SyslogSettings layout");

/* The reserved blocks have no assertion of their own here. The next named field pins them, as
   rmtfRefName at 700 pins the 40 bytes from 660. */
static_assert(sizeof(ZelpSettings) == 3304, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, serverAddrs) == 640, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, rmtfRefName) == 700, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, rmtfRefAddr) == 828, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, rmtfRefOption) == 836, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, mlppIndicationStatus) == 844, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, mlppPreemption) == 908, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, dscpCallControl) == 976, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, dscpPhoneConfig) == 980, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, dscpPhoneServices) == 984, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, loadInformation) == 988, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, garpEnabled) == 1052, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, webAccess) == 1056, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, adminPasswordTagExists) == 1060, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, revertPriority) == 1064, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, thumbButton1) == 1068, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, sendKeyAction) == 1132, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, phonebookWebAccess) == 1140, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, advertiseG722) == 1144, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, logBlfEnabled) == 1148, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, appButtonTimer) == 1220, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, appPriority) == 1224, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, outOfRangeAlert) == 1228, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, powerOffWhenCharging) == 1232, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, g722Support) == 1236, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, autoSelectLine) == 1240, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, barCodeSymbologyGroup) == 1244, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, scannerSetting) == 1248, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, scannerCommands) == 1252, "ZelpSettings layout");
static_assert(offsetof(ZelpSettings, extraSetting) == 3300, "ZelpSettings layout");

static_assert(sizeof(UiSettings) == 284, "UiSettings layout");
static_assert(offsetof(UiSettings, settingsAccess) == 8, "UiSettings layout");
static_assert(offsetof(UiSettings, speakerDisabled) == 12, "UiSettings layout");
static_assert(offsetof(UiSettings, speakerHeadsetDisabled) == 16, "UiSettings layout");
static_assert(offsetof(UiSettings, userLocaleName) == 20, "UiSettings layout");
static_assert(offsetof(UiSettings, langCode) == 53, "UiSettings layout");
static_assert(offsetof(UiSettings, userLocaleVersion) == 59, "UiSettings layout");
static_assert(offsetof(UiSettings, userLocaleCharset) == 92, "UiSettings layout");
static_assert(offsetof(UiSettings, networkLocaleName) == 125, "UiSettings layout");
static_assert(offsetof(UiSettings, networkLocaleVersion) == 158, "UiSettings layout");
static_assert(offsetof(UiSettings, dictEncoding) == 192, "UiSettings layout");
static_assert(offsetof(UiSettings, newDictEncoding) == 196, "UiSettings layout");
static_assert(offsetof(UiSettings, lockWlanProfile) == 200, "UiSettings layout");
static_assert(offsetof(UiSettings, specialNumbers) == 216, "UiSettings layout");

static_assert(sizeof(UrlSettings) == 2064, "UrlSettings layout");
static_assert(offsetof(UrlSettings, directoriesUrl) == 257, "UrlSettings layout");
static_assert(offsetof(UrlSettings, authenticationUrl) == 514, "UrlSettings layout");
static_assert(offsetof(UrlSettings, messagesUrl) == 771, "UrlSettings layout");
static_assert(offsetof(UrlSettings, proxyServerUrl) == 1028, "UrlSettings layout");
static_assert(offsetof(UrlSettings, informationUrl) == 1285, "UrlSettings layout");
static_assert(offsetof(UrlSettings, idleUrl) == 1542, "UrlSettings layout");
static_assert(offsetof(UrlSettings, idleTimeout) == 1800, "UrlSettings layout");
static_assert(offsetof(UrlSettings, pptUrl) == 1804, "UrlSettings layout");

static_assert(sizeof(SecuritySettings) == 156, "SecuritySettings layout");
static_assert(offsetof(SecuritySettings, rmtfIsSecure) == 4, "SecuritySettings layout");
static_assert(offsetof(SecuritySettings, enrlAuthMode) == 8, "SecuritySettings layout");
static_assert(offsetof(SecuritySettings, enrlPort) == 12, "SecuritySettings layout");
static_assert(offsetof(SecuritySettings, enrlProcessNodeName) == 16, "SecuritySettings layout");
static_assert(offsetof(SecuritySettings, cfgIsEncrypted) == 148, "SecuritySettings layout");
static_assert(offsetof(SecuritySettings, fipsMode) == 152, "SecuritySettings layout");

static_assert(sizeof(WavelinkSettings) == 1196, "WavelinkSettings layout");
static_assert(offsetof(WavelinkSettings, avalancheServer) == 4, "WavelinkSettings layout");
static_assert(offsetof(WavelinkSettings, useAltAvalancheServer) == 68, "WavelinkSettings layout");
static_assert(offsetof(WavelinkSettings, altAvalancheServer) == 72, "WavelinkSettings layout");
static_assert(offsetof(WavelinkSettings, enablerVersion) == 140, "WavelinkSettings layout");
static_assert(offsetof(WavelinkSettings, furtherTexts) == 395, "WavelinkSettings layout");

/* 8 + 4 * 255 + 25 = 1053 and 1053 + 255 = 1308, a multiple of 4, so an entry has no padding. The
   memcmp in compare_services relies on that, since padding bytes could differ between equal
   entries. */
static_assert(sizeof(ServiceEntry) == 1308, "ServiceEntry layout");
static_assert(offsetof(ServiceEntry, category) == 4, "ServiceEntry layout");
static_assert(offsetof(ServiceEntry, displayName) == 8, "ServiceEntry layout");
static_assert(offsetof(ServiceEntry, name) == 263, "ServiceEntry layout");
static_assert(offsetof(ServiceEntry, url) == 518, "ServiceEntry layout");
static_assert(offsetof(ServiceEntry, vendor) == 773, "ServiceEntry layout");
static_assert(offsetof(ServiceEntry, version) == 1028, "ServiceEntry layout");
static_assert(offsetof(ServiceEntry, id) == 1053, "ServiceEntry layout");

static_assert(sizeof(ServicesSettings) == 41868, "ServicesSettings layout");
static_assert(offsetof(ServicesSettings, pkiAuthForHttps) == 4, "ServicesSettings layout");
static_assert(offsetof(ServicesSettings, numOfServices) == 8, "ServicesSettings layout");
static_assert(offsetof(ServicesSettings, services) == 12, "ServicesSettings layout");

/* The two LED arrays take 32 bytes each, 192 + 32 = 224 and 224 + 32 = 256, and tryRoaming's 4
   bytes complete the 260. */
static_assert(sizeof(StatusInfo) == 260, "StatusInfo layout");
static_assert(offsetof(StatusInfo, selectedProfile) == 44, "StatusInfo layout");
static_assert(offsetof(StatusInfo, flags) == 48, "StatusInfo layout");
static_assert(offsetof(StatusInfo, rtpStreams) == 52, "StatusInfo layout");
static_assert(offsetof(StatusInfo, dspChannels) == 56, "StatusInfo layout");
static_assert(offsetof(StatusInfo, uiActive) == 60, "StatusInfo layout");
static_assert(offsetof(StatusInfo, tosValue) == 64, "StatusInfo layout");
static_assert(offsetof(StatusInfo, dspActive) == 68, "StatusInfo layout");
static_assert(offsetof(StatusInfo, dpmDisable) == 72, "StatusInfo layout");
static_assert(offsetof(StatusInfo, loadServer) == 76, "StatusInfo layout");
static_assert(offsetof(StatusInfo, reserved80) == 80, "StatusInfo layout");
static_assert(offsetof(StatusInfo, selectedProfileDetails) == 88, "StatusInfo layout");
static_assert(offsetof(StatusInfo, dtimPeriod) == 104, "StatusInfo layout");
static_assert(offsetof(StatusInfo, apName) == 108, "StatusInfo layout");
static_assert(offsetof(StatusInfo, preserveSyslog) == 172, "StatusInfo layout");
static_assert(offsetof(StatusInfo, signalStrength) == 176, "StatusInfo layout");
static_assert(offsetof(StatusInfo, cfgDecryptStatus) == 180, "StatusInfo layout");
static_assert(offsetof(StatusInfo, ledFirst) == 192, "StatusInfo layout");
static_assert(offsetof(StatusInfo, ledSecond) == 224, "StatusInfo layout");
static_assert(offsetof(StatusInfo, tryRoaming) == 256, "StatusInfo layout");

#endif
