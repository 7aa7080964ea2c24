// Asks the security daemon to verify files and MIDlet signatures through the process's single
// request slot. Arguments and the file are checked before the slot is taken, so a bad call never
// holds up another; once taken, the slot is freed on every path. The daemon's reply gives first
// the status of the exchange and then, when that is SEC_RESULT_OK, the verdict. For
// secReq_Auth_N_Decr the file's mode is widened only around the exchange, and authNDecrFile
// reduces its results to fewer cases.
#define SEC_TRACE_FILE "secd_reqApi/sec_req_api_fauth.c"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/secd_reqApi/sec_req_local.h"

using namespace secreq;

namespace {

constexpr int kMaxSec = 120;

// What the security daemon may do with a file it verifies: read it, and
// write it back decrypted. Nobody else gets in meanwhile.
constexpr mode_t kModeForSecd = 0660;

// The file under verification, opened once: its mode is changed and put
// back on this very file, even if its path is changed meanwhile.
class FileAccess {
  public:
    // The path is borrowed, not copied, and must outlive the object.
    explicit FileAccess(const char *path) : path_(path) {}
    // A copy would close the same descriptor a second time.
    FileAccess(const FileAccess &) = delete;
    FileAccess &operator=(const FileAccess &) = delete;
    ~FileAccess() {
        // The mode goes back first, because restore needs the descriptor still open. This also
        // serves returns that never reach an explicit restore.
        restore();
        if (fd_ >= 0) close(fd_);
    }

    // Opens the file and notes its mode; false with the last error set.
    bool open_file() {
        // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
        // terminal from becoming the controlling one. Read access is enough for fstat and fchmod.
        fd_ = open(path_, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0 && errno == ENOENT) {
            // Saved before tracing, whose library calls may change errno.
            int err = errno;
            SEC_TRACE_AS(TRACE_EROR, "secReq_Auth_N_Decr", "File not exists %s\n", path_);
            secErr_set(SEC_ERR_SYS, err, "specified file not found");
            return false;
        }
        struct stat st;
        // An open that failed for another reason ends here too; fstat is then skipped, so errno is
        // still that of open.
        if (fd_ < 0 || fstat(fd_, &st) != 0) {
            secErr_set(SEC_ERR_SYS, errno, "stat() on file failed");
            return false;
        }
        // Drops the file type and keeps the permission, set-id and sticky bits: 0100640 becomes
        // 0640.
        mode_ = st.st_mode & 07777;
        return true;
    }

    bool open_to_secd() {
        if (fchmod(fd_, kModeForSecd) != 0) {
            secErr_set(SEC_ERR_SYS, errno, "chmod() on file failed");
            return false;
        }
        // Set only after success, so that restore leaves a file alone whose mode was never
        // changed.
        changed_ = true;
        return true;
    }

    void restore() {
        if (!changed_) return;
        // Cleared before the attempt, so the destructor's later call neither tries nor warns
        // again.
        changed_ = false;
        if (fchmod(fd_, mode_) != 0)
            SEC_TRACE_AS(TRACE_WARN, "secReq_Auth_N_Decr",
                         "failed to restore original permission of file <%s>, errno %d", path_,
                         errno);
    }

  private:
    const char *path_;
    int fd_ = -1;
    mode_t mode_ = 0;
    bool changed_ = false;
};

// Results outside the verify group, such as 1 for a failed request, pass through unchanged.
int fold(int result) {
    switch (result) {
        case SEC_RESULT_VFY_SUCCESS:
        case SEC_RESULT_VFY_DECR_SUCCESS:
            return SEC_RESULT_VFY_SUCCESS;
        case SEC_RESULT_VFY_FAILED:
        case SEC_RESULT_FILE_NOT_ENCR:
        case SEC_RESULT_PKEY_MISMATCH:
        case SEC_RESULT_DECR_FAILED:
            return SEC_RESULT_VFY_FAILED;
        default:
            return result;
    }
}

}  // namespace

extern "C" {

int secReq_Auth_N_Decr(const char *path, const char *expectedName, int encrypted) noexcept {
    secErr_clear();
    SecVerifyFileReq r{};
    // put_text refuses a path that does not fit instead of cutting it, since a cut path could name
    // another file.
    if (!path || path[0] == '\0' || !put_text(r.filePath, sizeof r.filePath, path)) {
        secErr_set(SEC_ERR_INTERNAL, 1, "bad filepath");
        return SEC_RESULT_FAILED;
    }
    if (!expectedName || expectedName[0] == '\0' ||
        !put_text(r.expectedName, sizeof r.expectedName, expectedName)) {
        secErr_set(SEC_ERR_INTERNAL, 1, "bad expected filename");
        return SEC_RESULT_FAILED;
    }
    r.expectEncr = encrypted == 1 ? 1 : 0;
    FileAccess file(path);
    // Opened before the slot is asked for, so a missing file is reported at once instead of after
    // a wait of up to 20 s.
    if (!file.open_file()) return SEC_RESULT_FAILED;

    SecReqSlot *slot = take_slot(__func__);
    if (!slot) return SEC_RESULT_FAILED;
    put_request(slot, r);
    int result = SEC_RESULT_FAILED;
    // The order matters: the daemon must have access before it is asked, and when fchmod fails
    // nothing is sent.
    if (file.open_to_secd() && sendSecReq(slot, SEC_REQ_VERIFY_FILE, kMaxSec) == 0) {
        result = recvSecRep(slot);
        int32_t verify;
        // SEC_RESULT_OK only says that the exchange worked; the verdict replaces it. A reply too
        // short to hold the verdict gives SEC_RESULT_FAILED, with the last error set by
        // reply_word.
        if (result == SEC_RESULT_OK)
            result = reply_word(slot, offsetof(SecVerifyFileRep, vfyResult), verify, __func__)
                         ? verify
                         : SEC_RESULT_FAILED;
    }
    // Done while the slot is still held. After freeing it, another thread's request could have
    // widened the same file's mode, and this call would take that access away again.
    file.restore();
    freeSecReq(slot);
    return result;
}

int authNDecrFile(const char *path, const char *expectedName, int *ok) noexcept {
    // The mark may stand anywhere in the name, but mixed case such as ".Encr.Sgn" does not count.
    // A null name is passed on and refused by secReq_Auth_N_Decr.
    bool encrypted = expectedName && (strstr(expectedName, ".encr.sgn") != nullptr ||
                                      strstr(expectedName, ".ENCR.SGN") != nullptr);
    int result = fold(secReq_Auth_N_Decr(path, expectedName, encrypted ? 1 : 0));
    if (ok) *ok = result == SEC_RESULT_VFY_SUCCESS ? 0 : -1;
    return result;
}

int secReq_VerifyMidlet(const char *path, const char *signature, int sigLen) noexcept {
    // The signature is bytes, not text: logged no further than its length.
    size_t limit = sigLen > 0 ? static_cast<size_t>(sigLen) : 0;
    // This runs before sigLen is checked: 600 is limited to 512 and a negative length to 0.
    // strnlen also stops at the first zero byte, so the signature needs no terminator.
    if (limit > SEC_SIGNATURE_MAX) limit = SEC_SIGNATURE_MAX;
    int shown = signature ? static_cast<int>(strnlen(signature, limit)) : 0;
    syslog(LOG_DEBUG, "secReq_VerifyMidlet %s, %.*s,siglen=%d", path ? path : "(null)", shown,
           signature ? signature : "", sigLen);
    secErr_clear();
    SecMidletVerifyReq r{};
    if (!path || path[0] == '\0' || !put_text(r.filePath, sizeof r.filePath, path)) {
        secErr_set(SEC_ERR_INTERNAL, 1, "bad filepath");
        syslog(LOG_ERR, "** bad filepath");
        return SEC_RESULT_FAILED;
    }
    if (!signature || sigLen < 1 || sigLen > SEC_SIGNATURE_MAX) {
        secErr_set(SEC_ERR_INTERNAL, 1, "bad signature data OR invalid signature length ");
        syslog(LOG_ERR, "bad signature data OR invalid signature length ");
        return SEC_RESULT_FAILED;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        // Saved because the syslog call may change errno before secErr_set uses it.
        int err = errno;
        if (err == ENOENT) {
            syslog(LOG_ERR, "File not exists %s\n", path);
            secErr_set(SEC_ERR_SYS, err, "specified file not found");
        } else {
            secErr_set(SEC_ERR_SYS, err, "stat() on file failed");
            syslog(LOG_ERR, "stat() on file failed");
        }
        return SEC_RESULT_FAILED;
    }
    // The check above bounds this copy. The length travels with the bytes, as a signature may
    // contain zeros.
    memcpy(r.signature, signature, static_cast<size_t>(sigLen));
    r.sigLen = sigLen;

    // Taken directly instead of through take_slot, so the busy message goes to syslog; the last
    // error is the same.
    SecReqSlot *slot = allocSecReq();
    if (!slot) {
        syslog(LOG_ERR, "** resource busy, last request pending");
        secErr_set(SEC_ERR_INTERNAL, 2, "resource busy");
        return SEC_RESULT_FAILED;
    }
    put_request(slot, r);
    int result = SEC_RESULT_FAILED;
    if (sendSecReq(slot, SEC_REQ_MIDLET_VERIFY, kMaxSec) != 0) {
        syslog(LOG_ERR, "Error while sending sec request to secd");
    } else {
        result = recvSecRep(slot);
        syslog(LOG_DEBUG, "sec req response ret=%d", result);
        int32_t verify;
        if (result == SEC_RESULT_OK)
            result = reply_word(slot, offsetof(SecMidletVerifyRep, vfyResult), verify, __func__)
                         ? verify
                         : SEC_RESULT_FAILED;
        syslog(LOG_DEBUG, "secReq_VerifyMidlet ret=%d", result);
    }
    freeSecReq(slot);
    return result;
}

}  // extern "C"
