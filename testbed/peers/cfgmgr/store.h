// The configuration store and its semaphores, as the configuration manager
// creates them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace standin {

class Store {
public:
    // Creates the segment (zero-filled) and the semaphore set with every
    // semaphore at 1. Throws std::runtime_error when either exists already
    // or cannot be made.
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    uint8_t *bytes() { return bytes_; }
    int shmid() const { return shmid_; }
    int semid() const { return semid_; }
    key_t store_key() const { return store_key_; }
    key_t semaphore_key() const { return sem_key_; }
    int semaphore_value(int n) const;

    // Takes (blocking) or gives back section n's semaphore, with SEM_UNDO so
    // a stand-in that dies holding it releases it. false with errno set.
    bool hold(int n);
    bool release(int n);

private:
    key_t store_key_ = -1;
    key_t sem_key_ = -1;
    int shmid_ = -1;
    int semid_ = -1;
    uint8_t *bytes_ = nullptr;
};

}  // namespace standin
