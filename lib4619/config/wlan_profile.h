/* One WLAN profile as the store keeps it (section 0, four slots). The library
 * reads and writes only the named fields; the reserved bytes belong to the
 * configuration manager and the wireless manager and are copied unchanged. */
#ifndef LIB4619_CONFIG_WLAN_PROFILE_H
#define LIB4619_CONFIG_WLAN_PROFILE_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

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
