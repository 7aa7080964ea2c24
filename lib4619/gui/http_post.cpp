// The HTTP POST bridge: hands a request to the GUI process on
// "/var/tmp/POSTMSG" and waits for its reply on "/var/tmp/RESPMSG", a FIFO
// made for each request. One request at a time in the whole system: both
// paths are fixed.
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/device/porting.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/store/fifo.h"

namespace {

constexpr const char *kRequestFifo = "/var/tmp/POSTMSG";
constexpr const char *kReplyFifo = "/var/tmp/RESPMSG";
constexpr const char *kReplyDir = "/var/tmp/";
constexpr int kNoKind = 6, kNoReply = 7;
constexpr int kTimeLimit = 10;  // seconds of the system clock
constexpr size_t kReplyLen = GUI_HTTP_REPLY_LEN;

// The request kind of a body and the text sent for it, or -1.
int classify(const char *body, const char **text) {
    if (strncasecmp(body, "XML=", 4) == 0) {
        *text = body + 4;
        return 0;
    }
    if (strcmp(body, "Screenshot") == 0) {
        *text = body;
        return 1;
    }
    if (strncasecmp(body, "Change?", 7) == 0) {
        *text = body + 7;
        return 2;
    }
    return -1;
}

void store_post_text(size_t offset, const char *text) {
    char field[GUI_POST_TEXT_LEN];
    l4619::copy_field(field, sizeof field, text ? text : "", sizeof field);
    setGGuiVarVal(0, static_cast<int>(offset), field);
}

// The reply FIFO is made here rather than with fifoCreate, whose FIFOs are
// open to every writer: a reply is trusted as the GUI's, so only the owner
// and its group, where the GUI may run as a user of its own, may write it.
// It is made owner-only and widened once it is open, so the process's umask
// cannot narrow it and nobody else can open it in between.
int create_reply_fifo() {
    unlink(kReplyFifo);
    if (mkfifo(kReplyFifo, 0600) < 0) {
        syslog(LOG_WARNING, "%s():mkfifo(%s) failed : %m \n", "GUI_Handle_HTTP_Post", kReplyFifo);
        return -1;
    }
    int fd = open(kReplyFifo, O_RDWR | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        syslog(LOG_WARNING, "%s():open(%s) failed : %m \n", "GUI_Handle_HTTP_Post", kReplyFifo);
        return -1;
    }
    if (fchmod(fd, 0660) < 0) {
        syslog(LOG_WARNING, "%s():fchmod(%s) failed : %m \n", "GUI_Handle_HTTP_Post", kReplyFifo);
        close(fd);
        return -1;
    }
    return fd;
}

// Opens the reply file a kind-1 or kind-2 reply names, only when it is a
// regular file under "/var/tmp/" reached without ".." and without following
// a symbolic link on the way. *dir receives its directory, for the removal.
int open_reply_file(const char *path, l4619::UniqueFd *dir, const char **name) {
    const size_t prefix = strlen(kReplyDir);
    if (strncmp(path, kReplyDir, prefix) != 0 || strstr(path, "..")) return -1;
    dir->reset(open("/var/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!*dir) return -1;
    const char *rest = path + prefix;
    for (const char *slash; (slash = strchr(rest, '/')) != nullptr; rest = slash + 1) {
        char component[256];
        size_t length = static_cast<size_t>(slash - rest);
        if (length == 0 || length >= sizeof component) return -1;
        memcpy(component, rest, length);
        component[length] = '\0';
        int next = openat(dir->get(), component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        dir->reset(next);
    }
    if (*rest == '\0') return -1;
    int fd = openat(dir->get(), rest, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    *name = rest;
    return fd;
}

// Reads the reply file into reply (at most kReplyLen bytes, no terminator
// added) and removes it; false when there is no reply to give. A file that
// cannot be opened, or that the rules above refuse, leaves reply as it was
// and stays where it is; one whose read fails is removed, its start perhaps
// in reply.
bool take_reply_file(const char *path, char *reply) {
    l4619::UniqueFd dir;
    const char *name = nullptr;
    l4619::UniqueFd file(open_reply_file(path, &dir, &name));
    if (!file) {
        syslog(LOG_ERR, "HTTP POST: reply file \"%s\" not taken\n", path);
        return false;
    }
    size_t got = 0;
    bool failed = false;
    while (got < kReplyLen) {
        ssize_t n = read(file.get(), reply + got, kReplyLen - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            syslog(LOG_ERR, "HTTP POST: reply file \"%s\" unreadable: %m\n", path);
            failed = true;
        }
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    file.reset();
    unlinkat(dir.get(), name, 0);
    return !failed;
}

// Waits for one reply until the system clock has moved on kTimeLimit seconds.
// The same span on the monotonic clock ends the wait too: a clock entry whose
// request fails reads 0 every time, and a stopped or reset clock would
// otherwise keep the caller waiting for ever.
int await_reply(int fd, int kind, char *reply) {
    const int start = lib_getSystemClock(nullptr);
    const auto backstop = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimit);
    while (lib_getSystemClock(nullptr) < start + kTimeLimit &&
           std::chrono::steady_clock::now() < backstop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) continue;  // nothing yet: about 1 ms gone
        // A long reply comes in pieces: allow each piece a second. Once any of
        // it has been read, a failure leaves the rest of a cut frame behind,
        // which must not be read as a reply of its own.
        FifoMessage *msg = nullptr;
        timeval piece{1, 0};
        int rc = fifoTimedRead(fd, &msg, 0, &piece);
        if (rc != 0 || !msg) {
            evqMsgFree(msg);
            syslog(LOG_ERR, "HTTP POST: broken reply (%d)\n", rc);
            return kNoReply;
        }
        int result = msg->type;
        const char *text = reinterpret_cast<const char *>(msg->words);
        size_t length = strnlen(text, static_cast<size_t>(msg->count) * 4);
        if (kind == 0) {
            if (length > kReplyLen - 1) length = kReplyLen - 1;
            memcpy(reply, text, length);
            reply[length] = '\0';
        } else if (result == 0 && !take_reply_file(text, reply)) {
            // The GUI's success names a reply the caller does not get.
            result = kNoReply;
        }
        evqMsgFree(msg);
        return result;
    }
    return kNoReply;
}

}  // namespace

extern "C" L4619_API int GUI_Handle_HTTP_Post(const char *body, char *text1, char *text2,
                                              char *reply) noexcept {
    const char *request = nullptr;
    int kind = body && reply ? classify(body, &request) : -1;
    if (kind < 0) return kNoKind;
    nprintf("HTTP POST: msg=%d\n", kind);
    store_post_text(offsetof(GGuiVar, postText1), text1);
    store_post_text(offsetof(GGuiVar, postText2), text2);

    int fd = create_reply_fifo();
    if (fd < 0) {
        unlink(kReplyFifo);
        return kNoReply;
    }
    int result = kNoReply;
    if (SendMsgToGuiNamedQ(kRequestFifo, kind, request) == 0) result = await_reply(fd, kind, reply);
    fifoClose(fd);
    fifoDelete(kReplyFifo);
    nprintf("HTTP POST: ret=%d\n", result);
    return result;
}
