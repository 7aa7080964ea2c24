// The MIDlet display: its geometry, its segment and semaphore for the Java
// and the GUI side, and the GUI's copy of it.
#include "lib4619/java/jvm_display.h"

#include <sys/sem.h>
#include <sys/shm.h>
#include <syslog.h>

#include <atomic>
#include <cstring>

#include "lib4619/common/sysv.h"
#include "lib4619/java/ipc_key.h"

// Publishes the display's geometry, finds its semaphore and segment by key, and copies the frame
// buffer out for the GUI. The Java side has to ask for both first, because the GUI side opens only
// what already exists. A GUI caller keeps the ids and the attached address in its
// JvmDisplayChannel; the copy attaches on demand, so later copies reuse the same mapping and only
// take and release the semaphore.
int JWC_CHAM_DISPLAY_WIDTH = 176;
int JWC_CHAM_DISPLAY_HEIGTH = 197;
int JWC_GUI_TILE_PLUS = 23;

namespace {

constexpr int kWidth = 176, kHeight = 197, kGuiRows = 23;
constexpr size_t kDisplaySize = kWidth * kHeight * 2;

// Whether this process has set a channel to its initial values yet.
std::atomic<bool> gJwcGuiIOStructInitialized{false};

// The ids start at -1 because 0 can be a real semaphore, segment or descriptor number: a keySocket
// of 0 would count as open.
constexpr JvmDisplayChannel kInitialChannel = {-1, -1, nullptr, -1, -1};

const char *side(int gui) {
    return gui ? "GUI" : "JWC";
}

// The C library leaves this union to the caller; semctl takes it as its fourth argument, and
// SETVAL reads val.
union semun {
    int val;
    semid_ds *buf;
    unsigned short *array;
};

}  // namespace

// The constant is stored and returned, so a value written to the public integer from elsewhere
// never changes the geometry.
int JwcGuiGetDisplayWidth() noexcept {
    return JWC_CHAM_DISPLAY_WIDTH = kWidth;
}

int JwcGuiGetDisplayHeigth() noexcept {
    return JWC_CHAM_DISPLAY_HEIGTH = kHeight;
}

int JwcGuiNonJVMDisplayHeigthInUse() noexcept {
    return JWC_GUI_TILE_PLUS = kGuiRows;
}

int JwcGetSharedMemorySize() noexcept {
    return JwcGuiGetDisplayHeigth() * JwcGuiGetDisplayWidth() * 2;
}

// Counted in pixels: 23 x 176 = 4048, which is 8096 bytes into a buffer of 2-byte pixels.
int JwcGuiGetMidletDisplayOffset() noexcept {
    return JwcGuiNonJVMDisplayHeigthInUse() * JwcGuiGetDisplayWidth();
}

int JwcGuiGetMidletDisplaySize() noexcept {
    return JwcGuiGetDisplayHeigth() * JwcGuiGetDisplayWidth();
}

int JwcGuiGetSemaphoreId(int gui) noexcept {
    int key = l4619::java::get_key('S');
    if (key == -1) {
        syslog(LOG_ERR, "JwcGuiGetSemaphoreId():get_key():failed:%m");
        return -1;
    }
    int id = semget(key, 1, gui ? 0 : IPC_CREAT | 0666);
    if (id < 0) {
        syslog(LOG_ERR, "JwcGuiGetSemaphoreID():semget(%s):failed:%m", side(gui));
        return -1;
    }
    syslog(LOG_DEBUG, "JwcGuiGetSemaphoreID():semget(%s):semaphoreid=%d", side(gui), id);
    // The GUI leaves before SETVAL, which would put the count back to 1 even while the display is
    // held.
    if (gui) return id;
    syslog(LOG_DEBUG, "Semaphore=%d initialized", id);
    semun one{};
    one.val = 1;
    if (semctl(id, 0, SETVAL, one) < 0) {
        syslog(LOG_ERR, "J2ME_GUI_get_semaphore_id():semctl():failed%m");
        return -1;
    }
    return id;
}

int JwcGuiShmGet(int gui) noexcept {
    int key = l4619::java::get_key('M');
    if (key == -1) {
        syslog(LOG_ERR, "JwcGuiShmGet():get_key():failed");
        return -1;
    }
    // The GUI side asks for the whole display too: a smaller segment under
    // the key is refused rather than copied past its end.
    int id = shmget(key, kDisplaySize, gui ? 0 : IPC_CREAT | 0666);
    if (id < 0) {
        syslog(LOG_ERR, "JwcGuiShmGet(%s):shmget():%m", side(gui));
        return -1;
    }
    if (!gui) syslog(LOG_DEBUG, "shmid=%d", id);
    return id;
}

int JwcGuiInitializeJVMIO(JvmDisplayChannel *channel) noexcept {
    if (!channel) return -1;
    // exchange lets exactly one call per process reset its channel; a second channel keeps the
    // fields its owner gave it.
    if (!gJwcGuiIOStructInitialized.exchange(true)) *channel = kInitialChannel;
    if (channel->attached == 1) return 0;
    int semid = JwcGuiGetSemaphoreId(1);
    if (semid < 0) {
        syslog(LOG_ERR, "JwcGuiInitializeJVMIO():JwcGuiGetSemaphoreId(): Failed to get semid");
        return -1;
    }
    int shmid = JwcGuiShmGet(1);
    if (shmid < 0) {
        syslog(LOG_ERR, "JwcGuiInitializeJVMIO():JwcGuiShmGet():failed");
        return -1;
    }
    void *at = shmat(shmid, nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) {
        syslog(LOG_ERR, "JwcGuiInitializeJVMIO():shmat():%m");
        return -1;
    }
    // Filled in only after every step has worked, so a failure leaves the channel unattached and
    // the next call tries again.
    channel->semaphoreId = semid;
    channel->segmentId = shmid;
    channel->address = at;
    channel->attached = 1;
    return 0;
}

int JwcGuiGetMidletDisplayContent(JvmDisplayChannel *channel, void *dst, int length) noexcept {
    if (!channel || (!dst && length > 0)) {
        syslog(LOG_ERR, "JwcGuiGetMidletDisplayContent(): no channel or no room for the copy");
        return -1;
    }
    // The result needs no check: after a failed attach, attached is still not 1, so nothing is
    // copied and the call ends in -1.
    if (channel->attached != 1) JwcGuiInitializeJVMIO(channel);
    if (l4619::sem_step(channel->semaphoreId, 0, -1) < 0) {
        syslog(LOG_ERR, "JwcGuiGetMidletDisplayContent():semop(acquire)%m");
        return -1;
    }
    // Never more than the display holds, whatever the caller asks for.
    size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (n > kDisplaySize) n = kDisplaySize;
    bool copied = channel->attached == 1 && channel->address;
    // A length of 0 or less copies nothing but still returns 0 when attached; a length of 70000
    // copies 69344 bytes.
    if (copied && n) memcpy(dst, channel->address, n);
    if (l4619::sem_step(channel->semaphoreId, 0, 1) < 0) {
        syslog(LOG_ERR, "JwcGuiGetMidletDisplayContent():semop(release)");
        return -1;
    }
    return copied ? 0 : -1;
}
