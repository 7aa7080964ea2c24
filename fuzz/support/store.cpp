/*
 * Gets or creates the shared segment and semaphore set under two ftok keys, sets each semaphore to
 * 1 and returns the attached segment.
 */
#include "fuzz/support/store.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace fuzz {

PhoneCfgStore *make_config_store() {
    // The keys the library looks the store up by.
    int shm = shmget(ftok("/tmp", 'y'), CFG_STORE_SIZE, IPC_CREAT | 0666);
    int sem = semget(ftok("/tmp", 'x'), CFG_SEMAPHORES, IPC_CREAT | 0666);
    if (shm < 0 || sem < 0) return nullptr;
    unsigned short free[CFG_SEMAPHORES];
    for (auto &v : free) v = 1;
    if (semctl(sem, 0, SETALL, free) != 0) return nullptr;
    void *at = shmat(shm, nullptr, 0);
    // shmat reports failure as address -1, which becomes nullptr here.
    return at == reinterpret_cast<void *>(-1) ? nullptr : static_cast<PhoneCfgStore *>(at);
}

}  // namespace fuzz
