// Import, export and reset requests: one frame each on the configuration
// manager's connection, answered with {7, 4, result}.
#include "lib4619/config/requests.h"

#include <syslog.h>

#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/config/cfgmgr.h"
#include "lib4619/config/cfgmgr_client.h"
#include "lib4619/config/store.h"
#include "lib4619/java/midlet_suites.h"

namespace {

// Each half of the payload carries at most 127 characters and its NUL.
void put_text(char (&field)[128], const char *text) {
    // A null text leaves the field as the caller's memset made it, which reads as an empty string.
    // The source limit equals the field size, so for a longer text at most 128 bytes are examined
    // and 127 kept.
    if (text) l4619::copy_field(field, sizeof field, text, sizeof field);
}

int file_request(int type, const char *text, const char *path) {
    CfgMgrMessage msg;
    // The whole message is cleared because both 128-byte fields are sent in full, and bytes left
    // unset would carry stack contents to the manager.
    memset(&msg, 0, sizeof msg);
    msg.type = type;
    // The length is the full 256 bytes however short the texts are, so the frame is 8 + 256 = 264
    // bytes.
    msg.len = sizeof(CfgMgrFileRequest);
    put_text(msg.payload.file.text, text);
    put_text(msg.payload.file.path, path);
    // Turns the 0 that send_message gives for success into this interface's 1; a failed connection
    // and a failure result both become 0.
    return send_message(&msg, 1) == 0 ? 1 : 0;
}

int sendResetFactoryMessage(int kind) {
    syslog(LOG_DEBUG, "libcfg send message type: reset  reset_type: %d\n", kind);
    CfgMgrMessage msg;
    memset(&msg, 0, sizeof msg);
    msg.type = CFGMGR_MSG_RESET;
    // Only the 4-byte kind follows the header, so this frame is 12 bytes long.
    msg.len = sizeof msg.payload.resetKind;
    msg.payload.resetKind = kind;
    return send_message(&msg, 1) == 0 ? 1 : 0;
}

}  // namespace

int importPhoneConfig(const char *path, const char *text) noexcept {
    syslog(LOG_DEBUG, "libcfg send message type: import\n");
    // file_request takes text before path, the reverse of this function's own order. Both are
    // plain character pointers, so the compiler would not catch a swap.
    return file_request(CFGMGR_MSG_IMPORT, text, path);
}

int exportPhoneConfig(const char *path, const char *text) noexcept {
    syslog(LOG_DEBUG, "libcfg send message type: export\n");
    return file_request(CFGMGR_MSG_EXPORT, text, path);
}

int importXMLPhoneConfig(const char *path) noexcept {
    syslog(LOG_DEBUG, "libcfg send message type: xml import\n");
    return file_request(CFGMGR_MSG_IMPORT_XML, nullptr, path);
}

int exportXMLPhoneConfig(const char *path) noexcept {
    syslog(LOG_DEBUG, "libcfg send message type: xml export\n");
    return file_request(CFGMGR_MSG_EXPORT_XML, nullptr, path);
}

int setFactoryDefaults() noexcept {
    // The suites live outside the configuration: they go before it is reset.
    UnInstallAllMidletSuites();
    // Nothing is taken from the uninstall call, so the reset is requested whatever its outcome,
    // and only the manager's answer decides the result.
    return sendResetFactoryMessage(CFGMGR_RESET_FACTORY);
}

int setNetworkConfigDefaults() noexcept { return sendResetFactoryMessage(CFGMGR_RESET_NETWORK); }

int setUserConfigDefaults() noexcept { return sendResetFactoryMessage(CFGMGR_RESET_USER); }

int getFipsMode() noexcept {
    SecuritySettings security{};
    if (!getSecuritySettings(&security)) return 0;
    return security.fipsMode;
}
