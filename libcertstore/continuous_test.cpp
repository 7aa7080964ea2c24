// The continuous test on the kit's SHA-1 generator: an output that repeats
// the previous output of the same length means the generator is stuck. The
// failure is appended to the flash log "/etc/preserve/rng_errors" and the
// handset rebooted. One state per process, shared by every generator in it.
//
// No shell: the log lines are written here and reboot is run by its path.
// The log holds a SHA-256 fingerprint of the repeated block, never the
// block: those bytes may already be a key. And the output that failed is
// refused, with every later one of the process, rather than handed to a key
// generation that would then save a key from a stuck generator while the
// handset is on its way down.
#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "lib4619/common/full_io.h"
#include "lib4619/common/unique_fd.h"
#include "platform/crypto/cryptoc.h"
#include "platform/crypto/secret.h"

extern char **environ;

namespace {

constexpr const char kLog[] = "/etc/preserve/rng_errors";
constexpr const char kReboot[] = "/sbin/reboot";
constexpr size_t kMaxSaved = 128;

std::mutex g_lock;
unsigned int g_savedLength = 0;  // 0: nothing saved yet
crypto::Secret<kMaxSaved> g_savedOutput;
bool g_failed = false;  // the handset is being rebooted

std::string fingerprint(const unsigned char *block, unsigned int n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(block, n, digest, &length, EVP_sha256(), nullptr) != 1) return "unknown";
    std::string hex = "0x";
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The lines the handset's log tools expect: the syslog-style header line
// with the date and time, the length, then the fingerprint.
std::string log_lines(const unsigned char *block, unsigned int n) {
    char stamp[64] = "";
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(stamp) + ":0000 HX-46xxW user.err RSA: Continuous RNG Test Failed\n" +
           "Length=" + std::to_string(n) + "\n" + "sha256=" + fingerprint(block, n) + "\n";
}

void append_log(const std::string &lines) {
    // Appended, never truncated: earlier failures stay for whoever reads
    // the flash after the reboot.
    l4619::UniqueFd fd(open(kLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) {
        syslog(LOG_ERR, "RSA: Continuous RNG Test Failed: cannot open %s: %m", kLog);
        return;
    }
    if (!l4619::write_full(fd.get(), lines.data(), lines.size()) || fsync(fd.get()) < 0)
        syslog(LOG_ERR, "RSA: Continuous RNG Test Failed: cannot write %s: %m", kLog);
}

void request_reboot() {
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char path[] = "/sbin/reboot";
    char code[] = "0x01234567";
    char *const argv[] = {path, code, nullptr};
    pid_t pid = -1;
    int error = posix_spawn(&pid, kReboot, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        syslog(LOG_ERR, "RSA: Continuous RNG Test Failed: cannot run %s: %s", kReboot,
               strerror(error));
        return;
    }
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        syslog(LOG_ERR, "RSA: Continuous RNG Test Failed: %s did not succeed (status 0x%x)",
               kReboot, static_cast<unsigned>(status));
}

void report_failure(const unsigned char *block, unsigned int n) {
    syslog(LOG_ERR, "RSA: Continuous RNG Test Failed");
    append_log(log_lines(block, n));
    request_reboot();
}

}  // namespace

namespace cryptoc {

int random_output_check(unsigned char *out, unsigned int n, int status) noexcept {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_failed) return BE_RANDOM_FAILED;
    // A generation that failed gave no output to compare or keep.
    if (status != 0) return status;
    bool repeated =
        g_savedLength != 0 && n == g_savedLength && memcmp(out, g_savedOutput.bytes, n) == 0;
    // Longer outputs are neither compared (nothing that long is kept) nor
    // kept; a zero-length one leaves nothing to compare with.
    if (n <= kMaxSaved) {
        g_savedLength = n;
        if (n) memcpy(g_savedOutput.bytes, out, n);
    }
    if (!repeated) return 0;
    g_failed = true;
    report_failure(out, n);
    return BE_RANDOM_FAILED;
}

}  // namespace cryptoc
