/*
 * Fills the caller's record from the device key file and wipes that record when it is destroyed.
 * The loader opens the file, checks its owner, mode and size, reads it, then checks the text; the
 * first step that fails is logged and ends the load.
 */
#include "lib4619/fips/key_material.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "lib4619/common/full_io.h"
#include "lib4619/common/unique_fd.h"
#include "platform/crypto/secret.h"

#ifndef HANDSET_DEVICE_KEY_FILE
#error "the build sets HANDSET_DEVICE_KEY_FILE, the device key material's path"
#endif

namespace l4619 {

namespace {

constexpr const char kPath[] = HANDSET_DEVICE_KEY_FILE;

// Owned by root and closed to everyone else: a material file others could
// read would give away every secret the handset stores.
bool root_only(const struct stat &st) {
    // The mask covers all group and other bits: 0600 passes, 0640 leaves 040 and is refused.
    return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0;
}

}  // namespace

DeviceKeyMaterial::~DeviceKeyMaterial() {
    crypto::cleanse(this, sizeof *this);
}

bool load_device_key_material(DeviceKeyMaterial &out) noexcept {
    UniqueFd fd(open(kPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        syslog(LOG_ERR, "GetSystemEncryptKey: cannot open the device key material %s: %m", kPath);
        return false;
    }
    struct stat st;
    // Checked on the open descriptor, so the file examined is the one read even if the path is
    // replaced meanwhile.
    if (fstat(fd.get(), &st) < 0 || !root_only(st) || st.st_size != sizeof out) {
        syslog(LOG_ERR,
               "GetSystemEncryptKey: the device key material %s is not a root-only file of %zu "
               "bytes",
               kPath, sizeof out);
        return false;
    }
    if (l4619::read_full(fd.get(), &out, sizeof out) != sizeof out) {
        syslog(LOG_ERR, "GetSystemEncryptKey: cannot read the device key material %s", kPath);
        return false;
    }
    for (char c : out.passwordText) {
        // This also rules out a NUL, so GetCertProtectPassword uses all 29 characters. Where char
        // is signed, bytes from 0x80 up are negative and fail the first comparison.
        if (c < 0x20 || c > 0x7e) {
            syslog(LOG_ERR,
                   "GetSystemEncryptKey: the device key material %s holds an unprintable text",
                   kPath);
            return false;
        }
    }
    return true;
}

}  // namespace l4619
