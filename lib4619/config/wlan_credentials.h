// What the library fills into a WLAN profile's credentials: the prompted user
// name and password that profile 0 keeps outside itself, and the certificate
// mode's password and paths.
#pragma once

#include <cstdint>

#include "lib4619/config/wlan_profile.h"
#include "platform/crypto/secret.h"

// The security modes that authenticate with a user name and password: with
// prompted credentials on, profile 0 keeps these two outside the profile.
inline bool wlan_uses_user_credentials(int32_t security_mode) {
    return security_mode == WLAN_SEC_USER_A || security_mode == WLAN_SEC_USER_B ||
           security_mode == WLAN_SEC_USER_C || security_mode == WLAN_SEC_USER_D;
}

// Stores user and password (each a 64-byte profile field) into the store's
// prompted fields, each only when it differs from the stored one and is
// valid text of at most 63 characters; an invalid one is logged and leaves
// its field as it was. The rest of a stored field is zeroed, so a shorter
// text never keeps the tail of a longer one. 1 when at least one field was
// stored. Called with section 0 held.
int setPromptCredential(const char *user, const char *password) noexcept;

// Certificate mode: the certificate-file password over the whole password
// field (left as it was when none can be built) and the handset's
// certificate and key paths for p's certificate source (source 3, or one
// outside 0..3, leaves them as they are).
void fill_certificate_fields(WlanProfile *p) noexcept;

// A profile copy on the stack holds credentials: cleared when it goes.
struct ProfileCopy {
    WlanProfile p{};
    ProfileCopy() = default;
    ProfileCopy(const ProfileCopy &) = delete;
    ProfileCopy &operator=(const ProfileCopy &) = delete;
    ~ProfileCopy() { crypto::cleanse(&p, sizeof p); }
};
