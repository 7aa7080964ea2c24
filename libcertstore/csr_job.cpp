// The certificate request job, its status, and the pending request it
// leaves for the caller.
#include "libcertstore/csr_job.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "lib4619/config/status.h"
#include "libcertstore/ber_files.h"
#include "libcertstore/key_files.h"
#include "libcertstore/user_files.h"

int g_csrGenStatus = CSR_GEN_NONE;

namespace {

using namespace cryptoc;

void set_job_status(int status) {
    std::atomic_ref<int>(g_csrGenStatus).store(status, std::memory_order_relaxed);
}

// A file that must not outlive the start of a job: true once it is gone,
// or never was (a read-only flash refuses the unlink of a missing file too).
// errno tells why when false.
bool removed(const char *path) {
    if (unlink(path) == 0) return true;
    int why = errno;
    struct stat st;
    if (lstat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
    errno = why;
    return false;
}

int run_job(const CsrRequestData &req, CsrAppContext &app) {
    // The earlier request goes first: it would not match the key pair made
    // below. One that cannot be removed ends the job before the keys are
    // touched, so a request on the flash always matches the key files.
    if (!removed(certstore::kUserRequest)) {
        syslog(LOG_ERR, "genPKCS10CSR: cannot remove %s: %m", certstore::kUserRequest);
        return 1;
    }
    if (!removed(certstore::kInstallPending))
        syslog(LOG_WARNING, "genPKCS10CSR: cannot remove %s: %m", certstore::kInstallPending);

    CsrNameSet names{};
    initNameObj(&names, req);
    PKCS10_OBJ request = nullptr;
    int status = C_CreatePKCS10Object(app.context, &request);
    if (status != 0) return status;
    status = CreatePkcs10Object(request, &app, &names);
    // Signed once more, without a key: the kit's refusal is the job's
    // result when the request was written (generateCSR makes it 0).
    if (status == 0) status = C_SignCertRequest(request, nullptr, AI_SHA1WithRSAEncryption);
    C_DestroyPKCS10Object(&request);
    return status;
}

}  // namespace

int genPKCS10CSR(CsrRequestData req) noexcept {
    CsrAppContext app{};
    if (csr_app_init(&app) != 0) {
        syslog(LOG_ERR, "csr_app_init failed");
        return -1;
    }
    int status = run_job(req, app);
    syslog(LOG_DEBUG, "genPKCS10CSR status=%d", status);
    cleanup_csr_app(&app.context);
    return status;
}

int generateCSR(CsrRequestData req) noexcept {
    // Key generation is long: the job takes the processor as it may. Its
    // result does not matter, and the priority stays.
    (void)!nice(-20);
    // Before the mark is set, not at the first key pair: a process that
    // ends during its first session must not leave the handset marked busy.
    certstore::register_exit_handler();
    setCertGenerationStatus(1);
    set_job_status(CSR_GEN_RUNNING);
    int result = genPKCS10CSR(req);
    if (result == CSR_E_NO_PRIVATE_KEY) result = 0;
    syslog(LOG_INFO, "generateCSR ret=%x", static_cast<unsigned int>(result));
    set_job_status(CSR_GEN_DONE);
    setCertGenerationStatus(0);
    return result;
}

int getCSRGenStatus(void) noexcept {
    return std::atomic_ref<int>(g_csrGenStatus).load(std::memory_order_relaxed);
}

int getUserCSRData(char **text) noexcept {
    return getdataFromFile(certstore::kUserRequest, text);
}

int IsCertificateInstallationComplete(void) noexcept {
    struct stat st;
    if (stat(certstore::kUserRequest, &st) != 0) return 1;
    syslog(LOG_INFO, "User Certificate Installation not complete.");
    return 0;
}
