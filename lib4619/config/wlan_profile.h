/* One WLAN profile as the store keeps it (section 0, four slots), its name
 * (section 1) and the accessors. The library reads and writes only the named
 * fields; the reserved bytes belong to the configuration manager and the
 * wireless manager and are copied unchanged.
 *
 * Prompted credentials: when the misc settings' promptedCredentials word is
 * set and profile 0 authenticates with a user name and password (modes 3, 4,
 * 5 and 7), profile 0's user name and password live in two fields of the
 * store beside the profiles, not in the profile; a read of profile 0 puts
 * them back into the copy. Reading the recent-user list clears them
 * (lib4619/config/userlist.h), so the user is asked again.
 *
 * Certificate mode (6): a read through getWlanProfileNew and every write fill
 * in the certificate-file password and the handset's certificate and key
 * paths for the profile's certificate source. */
#ifndef LIB4619_CONFIG_WLAN_PROFILE_H
#define LIB4619_CONFIG_WLAN_PROFILE_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Security modes that authenticate with a user name and password, and the
 * one that uses the handset's certificate. */
enum {
    WLAN_SEC_USER_A = 3,
    WLAN_SEC_USER_B = 4,
    WLAN_SEC_USER_C = 5,
    WLAN_SEC_CERTIFICATE = 6,
    WLAN_SEC_USER_D = 7
};

typedef struct WlanProfile {
    int32_t number;  /* 0..3, the slot this profile belongs to */
    uint8_t enabled; /* 0 or 1 */
    char ssid[33];
    uint8_t reserved38[2];
    int32_t bandMode; /* 0..5 */
    uint8_t reserved44[8];
    int32_t wmOption52; /* wireless manager's, 0..2 */
    int32_t voicePsp;   /* 0..4 */
    int32_t wmOption60; /* wireless manager's, 0 or 1 */
    int32_t minPhyRate; /* bits per second, 1000000..54000000 */
    float surplusBandwidth; /* 0.0..7.9 */
    uint8_t reserved72[8];
    uint8_t wmOption80; /* wireless manager's, 0 or 1 */
    uint8_t reserved81[3];
    int32_t securityMode; /* 0..8 */
    char userName[64];
    char password[64]; /* in certificate mode the certificate-file password */
    char passphrase[64];
    uint8_t reserved280[4];
    int32_t staticKeyStyle; /* 0 or 1 */
    int32_t txKeyIndex;     /* 0..3 */
    uint8_t reserved292[176];
    char certFile[64];
    uint8_t reserved532[193];
    char keyFile[259];
    int32_t certSource; /* 0 user, 1 manufacturing, 2 LSC, 3 leave the paths */
    uint8_t reserved988[196];
} WlanProfile;

/* Certificate sources of a certificate-mode profile. */
enum {
    WLAN_CERT_USER_INSTALLED = 0,
    WLAN_CERT_MFG_INSTALLED = 1,
    WLAN_CERT_LSC = 2,
    WLAN_CERT_KEEP_PATHS = 3
};

/* Results: 1 success, 0 failure. An index is taken unsigned: in a getter
 * above 3 (so -1 too) means the selected profile, a setter refuses it. With
 * no profile selected a getter copies nothing and still returns 1, except
 * getSelectedWlanProfileNew. */

/* The name of slot index: 64 bytes into name, always NUL-terminated. */
L4619_API int getProfileName(char *name, int index) L4619_NOEXCEPT;
/* Stores name, cut to 63 characters, the rest of the 64-byte slot zeroed.
 * Neither validated nor announced. */
L4619_API int setProfileName(const char *name, int index) L4619_NOEXCEPT;

/* Profile index and, when name is not NULL, its name. Profile 0 read by its
 * own index carries the prompted credentials; in certificate mode the copy
 * gets the certificate-file password and the paths. */
L4619_API int getWlanProfileNew(WlanProfile *out, char *name, int index) L4619_NOEXCEPT;
/* The selected profile (with the prompted credentials when it is profile 0)
 * and, when name is not NULL, its name; 0 when no profile is selected. The
 * certificate fields are as stored. */
L4619_API int getSelectedWlanProfileNew(WlanProfile *out, char *name) L4619_NOEXCEPT;
/* Stores *p (and, when name is not NULL, the name) into slot index, changes
 * p in place and announces the change (configuration-changed notice, code 2
 * with p's number) and hands the profile to the wireless driver library:
 * - prompted credentials on: profile 0's user name and password go to the
 *   prompted fields (a text that is not valid is refused and logged) and
 *   leave the stored profile empty; p gets them back after the write;
 * - certificate mode: p gets the certificate-file password and the paths
 *   first, and is announced and handed over even when nothing changed.
 * A profile that fails validation is logged and stored all the same. 0 for
 * an index above 3 or a store or lock failure (after a failed unlock the
 * profile is stored but neither announced nor handed over). */
L4619_API int setWlanProfileNew(WlanProfile *p, const char *name, int index) L4619_NOEXCEPT;

#ifdef __cplusplus
}
#endif

static_assert(sizeof(WlanProfile) == 1184, "WlanProfile layout");
static_assert(offsetof(WlanProfile, enabled) == 4, "WlanProfile layout");
static_assert(offsetof(WlanProfile, ssid) == 5, "WlanProfile layout");
static_assert(offsetof(WlanProfile, bandMode) == 40, "WlanProfile layout");
static_assert(offsetof(WlanProfile, wmOption52) == 52, "WlanProfile layout");
static_assert(offsetof(WlanProfile, voicePsp) == 56, "WlanProfile layout");
static_assert(offsetof(WlanProfile, wmOption60) == 60, "WlanProfile layout");
static_assert(offsetof(WlanProfile, minPhyRate) == 64, "WlanProfile layout");
static_assert(offsetof(WlanProfile, surplusBandwidth) == 68, "WlanProfile layout");
static_assert(offsetof(WlanProfile, wmOption80) == 80, "WlanProfile layout");
static_assert(offsetof(WlanProfile, securityMode) == 84, "WlanProfile layout");
static_assert(offsetof(WlanProfile, userName) == 88, "WlanProfile layout");
static_assert(offsetof(WlanProfile, password) == 152, "WlanProfile layout");
static_assert(offsetof(WlanProfile, passphrase) == 216, "WlanProfile layout");
static_assert(offsetof(WlanProfile, staticKeyStyle) == 284, "WlanProfile layout");
static_assert(offsetof(WlanProfile, txKeyIndex) == 288, "WlanProfile layout");
static_assert(offsetof(WlanProfile, certFile) == 468, "WlanProfile layout");
static_assert(offsetof(WlanProfile, keyFile) == 725, "WlanProfile layout");
static_assert(offsetof(WlanProfile, certSource) == 984, "WlanProfile layout");

#endif
