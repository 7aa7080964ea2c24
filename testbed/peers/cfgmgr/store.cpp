/*
 * Creates the shared memory segment and the semaphore set under keys derived from one path, and
 * attaches the segment for the object's lifetime. The constructor does all the setup and throws on
 * the first failure; taking and giving back a semaphore both go through one helper that changes
 * its value by a delta.
 */
#include "testbed/peers/cfgmgr/store.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "testbed/peers/cfgmgr/layout.h"

namespace standin {

namespace {

// On Linux the caller has to define this union for semctl.
union semun {
    int val;
    semid_ds *buf;
    unsigned short *array;
};

[[noreturn]] void fail(const char *what) {
    throw std::runtime_error(std::string(what) + ": " + strerror(errno));
}

// Starts again when a signal interrupts the wait. A delta of -1 blocks while the value is 0.
bool step(int semid, int n, short delta) {
    sembuf op{};
    op.sem_num = static_cast<unsigned short>(n);
    op.sem_op = delta;
    op.sem_flg = SEM_UNDO;
    int rc;
    do {
        rc = semop(semid, &op, 1);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

Store::Store() {
    store_key_ = ftok(kKeyPath, kStoreKeyId);
    sem_key_ = ftok(kKeyPath, kSemaphoreKeyId);
    if (store_key_ < 0 || sem_key_ < 0) fail("ftok");
    // IPC_EXCL makes an existing segment an error, so the memset below cannot wipe a store already
    // in use.
    shmid_ = shmget(store_key_, kStoreSize, IPC_CREAT | IPC_EXCL | 0666);
    if (shmid_ < 0) fail("shmget");
    void *at = shmat(shmid_, nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) fail("shmat");
    bytes_ = static_cast<uint8_t *>(at);
    memset(bytes_, 0, kStoreSize);
    semid_ = semget(sem_key_, kSemaphores, IPC_CREAT | IPC_EXCL | 0666);
    if (semid_ < 0) fail("semget");
    unsigned short ones[kSemaphores];
    for (auto &v : ones) v = 1;
    semun arg{};
    arg.array = ones;
    // SETALL reads one value per semaphore, so the array must have kSemaphores entries.
    if (semctl(semid_, 0, SETALL, arg) < 0) fail("semctl SETALL");
}

Store::~Store() {
    // The store outlives its creator, as on the handset: processes that
    // attached it keep working.
    if (bytes_) shmdt(bytes_);
}

int Store::semaphore_value(int n) const { return semctl(semid_, n, GETVAL); }

bool Store::hold(int n) { return step(semid_, n, -1); }
bool Store::release(int n) { return step(semid_, n, 1); }

}  // namespace standin
