// The status log "/var/tmp/StatusMsg" that the GUI shows as its status message
// list: fixed records, newest first, rewritten in place under a lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "lib4619/common/full_io.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/messaging.h"

namespace {

constexpr const char *kStatusLog = "/var/tmp/StatusMsg";
constexpr size_t kRecord = GUI_STATUS_RECORD_LEN;
constexpr size_t kRecords = GUI_STATUS_RECORDS;

// An fcntl lock belongs to the process: two threads of one process both get
// it. This mutex keeps them apart; the file lock keeps other processes out.
std::mutex status_log_mutex;

int lock_whole_file(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int rc;
    do {
        rc = fcntl(fd, F_SETLKW, &lock);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// The records as they will be written: the new one first, then the old ones.
struct Records {
    unsigned char bytes[kRecords][kRecord] = {};
    size_t count = 1;
};

// Reads at most 29 old records into records 1.., a short last one zero-padded.
void read_old(int fd, Records &records) {
    while (records.count < kRecords) {
        ssize_t n = read(fd, records.bytes[records.count], kRecord);
        if (n <= 0) break;
        ++records.count;
    }
}

}  // namespace

extern "C" L4619_API int GUI_AddStatusMessage(int phraseId, char *text) noexcept {
    if (phraseId == 0 && !text) return 0;
    int seconds = lib_getSystemClock(nullptr);

    std::lock_guard in_process(status_log_mutex);
    int fd = open(kStatusLog, O_RDWR | O_CREAT | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return fd;
    l4619::UniqueFd file(fd);
    if (lock_whole_file(fd, F_WRLCK) < 0) {
        syslog(LOG_WARNING, "%s():fcntl(%s) failed : %m \n", "GUI_AddStatusMessage", kStatusLog);
        return -1;
    }

    Records records;
    read_old(fd, records);

    char phrase[GUI_LOCALIZED_LEN];
    if (phraseId != 0) text = GUI_lookupPhraseByIndex(phraseId, phrase);

    // "%d %s" cut to the record: a record filled to its end has no NUL.
    char line[kRecord + 1];
    snprintf(line, sizeof line, "%d %.95s", seconds, text ? text : "");
    memcpy(records.bytes[0], line, strnlen(line, kRecord));

    bool written =
        lseek(fd, 0, SEEK_SET) == 0 && l4619::write_full(fd, records.bytes, records.count * kRecord);
    if (!written)
        syslog(LOG_WARNING, "%s():write(%s) failed : %m \n", "GUI_AddStatusMessage", kStatusLog);
    lock_whole_file(fd, F_UNLCK);
    int rc = close(file.release());
    return written ? rc : -1;
}
