// The shared-struct primitive: every access looks the block up, attaches,
// locks, copies, unlocks and detaches anew, so it keeps no state of its own
// and may be called from any thread.
#include "lib4619/store/shstruct.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib4619/common/sysv.h"
#include "lib4619/store/block.h"

namespace {

// The store reports on standard output, and at once: the process may be
// about to die holding nothing but this line to explain why.
__attribute__((format(printf, 1, 2))) void report(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

void *const kNotAttached = reinterpret_cast<void *>(-1);

// A looked-up block, attached for the life of the object.
class Attached {
public:
    Attached(int shm_key, int size) {
        shmid_ = shmget(shm_key, static_cast<size_t>(size), 0600);
        if (shmid_ >= 0) address_ = shmat(shmid_, nullptr, 0);
        shm_key_ = shm_key;
    }
    Attached(const Attached &) = delete;
    Attached &operator=(const Attached &) = delete;
    ~Attached() {
        if (address_ != kNotAttached) shmdt(address_);
    }
    explicit operator bool() const { return address_ != kNotAttached; }
    unsigned char *bytes() const { return static_cast<unsigned char *>(address_); }
    // Keeps the attachment beyond this object (the pointer pair).
    void *release() {
        void *a = address_;
        address_ = kNotAttached;
        return a;
    }
    // Detaches now, reporting a failure as a value access does.
    int detach() {
        void *a = release();
        if (shmdt(a) == 0) return 0;
        report("failed to detach shm %d: %d err %x\n", shm_key_, shmid_, errno);
        return -1;
    }

private:
    int shm_key_ = 0;
    int shmid_ = -1;
    void *address_ = kNotAttached;
};

int open_sem(int sem_key, int nsems) { return semget(sem_key, nsems, 0666); }

bool valid_size(int size) { return size > 0; }

// One value access: look up, attach, lock, copy, unlock, detach.
template <typename Copy>
int access_value(int shm_key, int size, int sem_key, int nsems, int sem_num, Copy copy) {
    if (!valid_size(size)) return -1;
    Attached block(shm_key, size);
    if (!block) return -1;
    int semid = open_sem(sem_key, nsems);
    if (semid < 0) return -1;
    if (sem_p(semid, sem_num) != 0) return -1;
    copy(block.bytes());
    if (sem_v(semid, sem_num) != 0) return -1;
    return block.detach();
}

// A value that cannot fit the block is refused before anything is touched.
bool fits(int size, int kind, int offset) {
    if (offset < 0 || offset >= size) return false;
    int width = l4619::store::kind_width(kind);
    return width == 0 || width <= size - offset;
}

void report_misfit(int shm_key, int size, int kind, int offset) {
    report("shm %d: kind %d at offset %d is outside its %d bytes\n", shm_key, kind, offset, size);
}

}  // namespace

namespace l4619::store {

int read_value(const unsigned char *block, int size, int kind, int offset, void *dst) noexcept {
    if (!block || !dst || !fits(size, kind, offset)) return -1;
    const unsigned char *from = block + offset;
    int width = kind_width(kind);
    if (width > 0) {
        memcpy(dst, from, static_cast<size_t>(width));
        return 0;
    }
    size_t room = static_cast<size_t>(size - offset);
    size_t n = strnlen(reinterpret_cast<const char *>(from), room - 1);
    memcpy(dst, from, n);
    static_cast<unsigned char *>(dst)[n] = 0;
    return 0;
}

int write_value(unsigned char *block, int size, int kind, int offset, const void *src) noexcept {
    if (!block || !src || !fits(size, kind, offset)) return -1;
    unsigned char *to = block + offset;
    int width = kind_width(kind);
    if (width > 0) {
        memcpy(to, src, static_cast<size_t>(width));
        return 0;
    }
    size_t room = static_cast<size_t>(size - offset);
    size_t n = strnlen(static_cast<const char *>(src), room - 1);
    memcpy(to, src, n);
    to[n] = 0;
    return 0;
}

IntImage int_image(int value) noexcept {
    auto u = static_cast<uint32_t>(value);
    return IntImage{{static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                     static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24), 0}};
}

}  // namespace l4619::store

extern "C" {

int sem_p(int semid, int semNum) noexcept {
    if (l4619::sem_step(semid, static_cast<unsigned short>(semNum), -1) == 0) return 0;
    report("sem_p failed %x %x errno %x \n", semid, semNum, errno);
    return -1;
}

int sem_v(int semid, int semNum) noexcept {
    if (l4619::sem_step(semid, static_cast<unsigned short>(semNum), 1) == 0) return 0;
    report("sem_v failed %x %x errno %x \n", semid, semNum, errno);
    return -1;
}

int init_shstruct(int shmKey, int size, int semKey, int nsems, int semNum) noexcept {
    if (!valid_size(size)) return 0;
    int shmid = shmget(shmKey, static_cast<size_t>(size), IPC_CREAT | IPC_EXCL | 0666);
    if (shmid < 0) {
        report("failed to create shm %d: %d err %x\n", shmKey, shmid, errno);
        return 0;
    }
    void *address = shmat(shmid, nullptr, 0);
    if (address == kNotAttached) {
        report("failed to attach shm %d: %d err %x\n", shmKey, shmid, errno);
        return 0;
    }
    int semid = semget(semKey, nsems, IPC_CREAT | 0666);
    if (semid < 0) {
        report("failed to create sem %d: %d err %x\n", semKey, semid, errno);
        return 0;
    }
    if (semctl(semid, semNum, SETVAL, 1) < 0) {
        report("failed to init sem %d: %d err %x\n", semKey, semid, errno);
        return 0;
    }
    // The creator stays attached: the block lives on in its address space.
    memset(address, 0, static_cast<size_t>(size));
    return 1;
}

int rm_shstruct(int shmKey, int size, int semKey, int nsems, int semNum) noexcept {
    // Every step is tried whatever the earlier ones gave, so a half-made
    // block is cleared away as far as it exists.
    int shmid = shmget(shmKey, static_cast<size_t>(size > 0 ? size : 0), 0600);
    void *address = shmat(shmid, nullptr, 0);
    int semid = open_sem(semKey, nsems);
    sem_p(semid, semNum);  // a current holder finishes first
    sem_v(semid, semNum);
    if (semctl(semid, 0, IPC_RMID) < 0)
        report("failed to remove sem %d: %d err %x\n", semKey, semid, errno);
    if (shmdt(address) < 0) report("failed to detach shm %d: %d err %x\n", shmKey, shmid, errno);
    if (shmctl(shmid, IPC_RMID, nullptr) < 0)
        report("failed to delete shm %d: %d err %x\n", shmKey, shmid, errno);
    return 1;
}

int getStructVal(int shmKey, int size, int semKey, int nsems, int semNum, int kind, int offset,
                 void *dst) noexcept {
    if (!dst) return -1;
    if (!fits(size, kind, offset)) {
        report_misfit(shmKey, size, kind, offset);
        return -1;
    }
    return access_value(shmKey, size, semKey, nsems, semNum, [&](unsigned char *bytes) {
        l4619::store::read_value(bytes, size, kind, offset, dst);
    });
}

int setStructVal(int shmKey, int size, int semKey, int nsems, int semNum, int kind, int offset,
                 const void *src) noexcept {
    if (!src) return -1;
    if (!fits(size, kind, offset)) {
        report_misfit(shmKey, size, kind, offset);
        return -1;
    }
    return access_value(shmKey, size, semKey, nsems, semNum, [&](unsigned char *bytes) {
        l4619::store::write_value(bytes, size, kind, offset, src);
    });
}

int getStructPointer(int shmKey, int size, int semKey, int nsems, int semNum, void **address,
                     int *semid) noexcept {
    if (!address || !semid || !valid_size(size)) return -1;
    Attached block(shmKey, size);
    if (!block) return -1;
    int id = open_sem(semKey, nsems);
    if (id < 0) return -1;
    if (sem_p(id, semNum) != 0) return -1;
    *address = block.release();
    *semid = id;
    return 0;
}

int releaseStructPointer(int semNum, void *address, int *semid) noexcept {
    if (!semid) return -1;
    if (sem_v(*semid, semNum) != 0) return -1;
    if (shmdt(address) == 0) return 0;
    report("failed to detach shm %x err %x\n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(address)), errno);
    return -1;
}

void feRead(void) noexcept {}
void feWrite(void) noexcept {}

}  // extern "C"
