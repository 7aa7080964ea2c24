// Making a queue from its key file: the steps both the request queues and the
// reply queue go through, each failure logged as the audio server's clients
// have always logged it.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

#include "lib4619/audio/audio_internal.h"

namespace l4619::audio {

namespace {

// Only the key file's existence matters (ftok takes its inode), and the
// queues carry requests the audio server acts on: neither gives other users
// write access.
constexpr mode_t kKeyFileMode = 0660;
constexpr int kQueueMode = 0660;

}  // namespace

UniqueFd open_key_file(const char *path) {
    UniqueFd fd(open(path, O_RDWR | O_CREAT | O_CLOEXEC, kKeyFileMode));
    if (!fd) {
        syslog(LOG_ERR, "AudRspQueue_init, failed to create file %s: %d \n", path, errno);
        return fd;
    }
    syslog(LOG_INFO, "%s file created\n", path);
    return fd;
}

key_t queue_key(const char *path) {
    key_t key = ftok(path, 0);
    if (key == -1) {
        int err = errno;
        syslog(LOG_ERR, "failed to create msg key errno: %d %s\n", err, strerror(err));
    }
    return key;
}

int get_queue(key_t key) {
    int id = msgget(key, IPC_CREAT | kQueueMode);
    if (id == -1) {
        int err = errno;
        syslog(LOG_ERR, "failed to create msg queue errno: %d %s\n", err, strerror(err));
    }
    return id;
}

}  // namespace l4619::audio
