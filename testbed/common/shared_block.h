// A shared-struct block as the peer that owns it makes it: a System V
// segment of its own size under a small key, zero-filled, and a set of one
// semaphore under the same key, set to 1 (free). Shared by the stand-ins of
// the block owners and the test library, which reads a block without its
// lock. Header-only: the stand-ins link nothing of the test library.
#pragma once

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace testbed::block {

// Removes the block of key and its semaphore set, if they are there.
inline void remove(int key) {
    int shmid = shmget(key, 0, 0);
    if (shmid >= 0) shmctl(shmid, IPC_RMID, nullptr);
    int semid = semget(key, 1, 0);
    if (semid >= 0) semctl(semid, 0, IPC_RMID);
}

// Makes the block anew (a stale one from an earlier run goes first) and
// attaches it: the address, or nullptr with the failure printed under who.
// semid receives the semaphore set's id.
inline unsigned char *create(int key, size_t size, int &semid, const char *who) {
    remove(key);
    int shmid = shmget(key, size, IPC_CREAT | IPC_EXCL | 0666);
    if (shmid < 0) {
        fprintf(stderr, "%s: shmget: %s\n", who, std::strerror(errno));
        return nullptr;
    }
    void *p = shmat(shmid, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1)) {
        fprintf(stderr, "%s: shmat: %s\n", who, std::strerror(errno));
        return nullptr;
    }
    semid = semget(key, 1, IPC_CREAT | 0666);
    if (semid < 0 || semctl(semid, 0, SETVAL, 1) < 0) {
        fprintf(stderr, "%s: semget: %s\n", who, std::strerror(errno));
        return nullptr;
    }
    return static_cast<unsigned char *>(p);
}

// Takes (-1) or gives back (+1) the block's semaphore, as its users do.
inline void lock(int semid, int delta) {
    sembuf op{0, static_cast<short>(delta), SEM_UNDO};
    while (semop(semid, &op, 1) < 0 && errno == EINTR) {
    }
}

// A copy of the first size bytes of the block of key, read without its
// lock; empty when there is no such block.
inline std::string copy(int key, size_t size) {
    int id = shmget(key, 0, 0);
    if (id < 0) return {};
    void *p = shmat(id, nullptr, SHM_RDONLY);
    if (p == reinterpret_cast<void *>(-1)) return {};
    std::string bytes(static_cast<const char *>(p), size);
    shmdt(p);
    return bytes;
}

}  // namespace testbed::block
