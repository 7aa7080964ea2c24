// The two FIPS status bytes. Each access looks the segment up, attaches,
// touches byte 0 and detaches; no lock, since a one-byte store is atomic.
//
// The segments are created 0644, not world-writable: otherwise any process
// could mark the self-test as passed. Readers ask only for read access, so
// they work for every user.
#include "lib4619/fips/fips_status.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <syslog.h>

namespace {

constexpr char kKeyPath[] = "/tmp";
constexpr int kModeLetter = 'k';
constexpr int kTestLetter = 'j';
constexpr size_t kSegmentSize = 4;
constexpr int kWriterMode = 0644;
constexpr int kReaderMode = 0444;

// Byte 0 of the segment, or -1 when it does not exist or cannot be attached.
int read_status(int letter) {
    key_t key = ftok(kKeyPath, letter);
    if (key == -1) return -1;
    int id = shmget(key, kSegmentSize, kReaderMode);
    if (id < 0) return -1;
    void *at = shmat(id, nullptr, SHM_RDONLY);
    if (at == reinterpret_cast<void *>(-1)) return -1;
    int value = *static_cast<volatile unsigned char *>(at);
    shmdt(at);
    return value;
}

bool write_status(int letter, int status) {
    key_t key = ftok(kKeyPath, letter);
    if (key == -1) return false;
    int id = shmget(key, kSegmentSize, IPC_CREAT | kWriterMode);
    if (id < 0) return false;
    void *at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) return false;
    *static_cast<volatile unsigned char *>(at) = static_cast<unsigned char>(status);
    shmdt(at);
    return true;
}

}  // namespace

extern "C" {

int getFIPSModeStatus(void) noexcept {
    int value = read_status(kModeLetter);
    if (value < 0) {
        syslog(LOG_ERR, "%s: FIPS Shared Memory Access Failed. Returning Error.\n",
               "getFIPSModeStatus");
        return FIPS_MODE_OFF;
    }
    return value == FIPS_MODE_ON ? FIPS_MODE_ON : FIPS_MODE_OFF;
}

void setFIPSModeStatus(int status) noexcept {
    if (!write_status(kModeLetter, status))
        syslog(LOG_ERR, "%s: FIPS Shared Memory Write Failed. Returning Error.\n",
               "setFIPSModeStatus");
}

int getFIPSTestStatus(void) noexcept {
    int value = read_status(kTestLetter);
    if (value < 0) {
        syslog(LOG_ERR, "%s: FIPS Shared Memory Access Failed. Returning Error.\n",
               "getFIPSTestStatus");
        return 0;
    }
    return value == FIPS_TEST_PASSED ? FIPS_TEST_PASSED : FIPS_TEST_NOT_PASSED;
}

void setFIPSTestStatus(int status) noexcept {
    if (!write_status(kTestLetter, status))
        syslog(LOG_ERR, "%s: FIPS Shared Memory Write Failed. Returning Error.\n",
               "setFIPSTestStatus");
}

}  // extern "C"
