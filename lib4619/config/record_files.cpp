// Network record files ("/etc/dhcpc/IFNAME.cfg") and the syslog flash file
// ("/etc/syslogflash.cfg"): each holds exactly one record, moved with one
// read or write of its whole size, so no lock is needed.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib4619/common/unique_fd.h"
#include "lib4619/config/cfgmgr_client.h"
#include "lib4619/config/netrecord.h"
#include "lib4619/config/store.h"
#include "lib4619/config/validators.h"

namespace {

constexpr const char kSyslogFlashPath[] = "/etc/syslogflash.cfg";
// Used only when open creates the file, and reduced by the process umask; an existing file keeps
// its mode.
constexpr mode_t kRecordFileMode = 0644;  // every handset process reads them

// "/etc/dhcpc/IFNAME.cfg", at most 199 characters.
struct RecordPath {
    char text[200];
    // Stays false for a null name and for a path that does not fit, so callers must test it before
    // using text.
    bool ok = false;
    explicit RecordPath(const char *ifname) {
        text[0] = '\0';
        if (!ifname) return;
        int n = snprintf(text, sizeof text, "%s/%s.cfg", "/etc/dhcpc", ifname);
        // snprintf returns the length the whole path needs, without its NUL. "tiwlan0" gives
        // "/etc/dhcpc/tiwlan0.cfg", so n is 22 and fits; 199 is the largest n accepted, while 200
        // would leave no room for the NUL.
        ok = n > 0 && static_cast<size_t>(n) < sizeof text;
        if (!ok) {
            syslog(LOG_ERR, "Network record path for interface %.32s is too long\n", ifname);
            text[0] = '\0';
        }
    }
};

// The transfer outcomes are kept apart because a short count sets no errno: the callers log %m for
// a failed read or write, but not for incomplete data.
enum class Moved { all, error, short_count };

// Reads up to size bytes with one successful read. opened lets the caller tell a file that could
// not be opened, which is logged at debug level, from a read that failed, which is logged as an
// error.
Moved read_once(const char *path, void *buf, size_t size, bool &opened) {
    l4619::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    opened = static_cast<bool>(fd);
    if (!fd) return Moved::error;
    ssize_t n;
    do {
        // Only a read interrupted by a signal is repeated. A short read is not continued, so 100
        // bytes of a 364-byte record come back as short_count.
        n = read(fd.get(), buf, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Moved::error;
    return static_cast<size_t>(n) == size ? Moved::all : Moved::short_count;
}

Moved write_once(const char *path, const void *buf, size_t size, bool &opened) {
    // There is no O_TRUNC, so an existing file is overwritten in place from its start and a reader
    // in another process does not find it emptied in between.
    l4619::UniqueFd fd(open(path, O_WRONLY | O_CREAT | O_CLOEXEC, kRecordFileMode));
    opened = static_cast<bool>(fd);
    if (!fd) return Moved::error;
    ssize_t n;
    do {
        n = write(fd.get(), buf, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Moved::error;
    return static_cast<size_t>(n) == size ? Moved::all : Moved::short_count;
}

}  // namespace

int readNetworkConfig(NetworkConfigRecord *out, const char *ifname) noexcept {
    if (!out) return -1;
    // Cleared before the name is checked, so a null or overlong name and a missing file all leave
    // a zeroed record. setNetworkSettings relies on this. After a short read the record holds the
    // bytes that were read, followed by zeros.
    memset(out, 0, sizeof *out);
    RecordPath path(ifname);
    if (!path.ok) return -1;
    bool opened;
    switch (read_once(path.text, out, sizeof *out, opened)) {
        case Moved::all: return 0;
        case Moved::error:
            if (!opened) syslog(LOG_DEBUG, "%s doesn't exist", path.text);
            else syslog(LOG_ERR, "readNetworkConfig(%s):%m", path.text);
            return -1;
        case Moved::short_count:
            syslog(LOG_ERR, "%s has incomplete data", path.text);
            return -1;
    }
    return -1;
}

int writeNetworkConfig(const NetworkConfigRecord *rec, const char *ifname) noexcept {
    if (!rec) return -1;
    RecordPath path(ifname);
    if (!path.ok) return -1;
    bool opened;
    switch (write_once(path.text, rec, sizeof *rec, opened)) {
        case Moved::all: return 0;
        case Moved::error:
            if (!opened) syslog(LOG_DEBUG, "Failed to create the file=%s : %m", path.text);
            else syslog(LOG_ERR, "writeNetworkSettings(%s):%m", path.text);
            return -1;
        case Moved::short_count:
            syslog(LOG_ERR, "%s has incomplete data", path.text);
            return -1;
    }
    return -1;
}

int getNetworkSettings(NetworkConfigRecord *out) noexcept { return readNetworkConfig(out, "tiwlan0"); }

// Merges the static TFTP servers of the selected profile into rec, then writes and announces the
// record only if it differs from the one on file.
int setNetworkSettings(NetworkConfigRecord *rec) noexcept {
    if (!rec) return 1;
    NetworkConfigRecord current;
    readNetworkConfig(&current, "tiwlan0");  // zero-filled when missing

    // Cleared first: with no profile selected the getter copies nothing.
    NetworkProfile profile;
    memset(&profile, 0, sizeof profile);
    getSelectedNetworkProfile(&profile);
    // Only the value 1 turns this on. With no profile selected the field is still 0 from the
    // memset, and rec is left as the caller passed it.
    if (profile.useStaticTftp == 1) {
        rec->tftpServers[0] = profile.tftpServers[0];
        rec->tftpServers[1] = profile.tftpServers[1];
        rec->statusBits |= DHCP_FIXED_TFTP;
    }
    // Compared after the merge, so the servers and the DHCP_FIXED_TFTP bit count as part of the
    // record. With no file present, current is all zeros, so an all-zero rec counts as unchanged:
    // no file is created and no notice is sent.
    if (memcmp(rec, &current, sizeof current) != 0) {
        writeNetworkConfig(rec, "tiwlan0");
        send_event_cfgmgr(CFGMGR_MSG_NETWORK_CHANGED, CFG_EVT_NETWORK_SETTINGS);
    }
    return 1;
}

int readSyslogConfig(SyslogSettings *out) noexcept {
    if (!out) return -1;
    memset(out, 0, sizeof *out);
    bool opened;
    switch (read_once(kSyslogFlashPath, out, sizeof *out, opened)) {
        case Moved::all: break;
        case Moved::error:
            if (!opened) syslog(LOG_DEBUG, "%s doesn't exist", kSyslogFlashPath);
            else syslog(LOG_ERR, "readSyslogConfig(%s):%m", kSyslogFlashPath);
            return -1;
        case Moved::short_count:
            syslog(LOG_ERR, "%s has incomplete data", kSyslogFlashPath);
            return -1;
    }
    // A record of the right size must also validate. When it does not, out still holds the
    // rejected bytes, so callers must go by the result and not by the contents.
    if (validate_syslog_settings(out)) return 0;
    // A stored copy that does not validate is dropped, so the next reader
    // finds no file rather than the same bad record.
    unlink(kSyslogFlashPath);
    return -1;
}

// Does not validate s before writing; the check is made when readSyslogConfig loads the file
// again.
int writeSyslogConfigToFlash(const SyslogSettings *s) noexcept {
    if (!s) return -1;
    bool opened;
    switch (write_once(kSyslogFlashPath, s, sizeof *s, opened)) {
        case Moved::all: return 0;
        case Moved::error:
            if (!opened) syslog(LOG_DEBUG, "Failed to create the file=%s : %m", kSyslogFlashPath);
            else syslog(LOG_ERR, "writeSyslogConfigToFlash(%s):%m", kSyslogFlashPath);
            return -1;
        case Moved::short_count:
            syslog(LOG_ERR, "%s has incomplete data", kSyslogFlashPath);
            return -1;
    }
    return -1;
}
