// Holds a pthread mutex for a scope: for the exported mutexes that callers
// outside the library lock by name, which std::mutex cannot stand in for.
#pragma once

#include <pthread.h>

namespace l4619 {

class PthreadLock {
  public:
    explicit PthreadLock(pthread_mutex_t &mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    PthreadLock(const PthreadLock &) = delete;
    PthreadLock &operator=(const PthreadLock &) = delete;
    ~PthreadLock() { pthread_mutex_unlock(&mutex_); }

  private:
    pthread_mutex_t &mutex_;
};

}  // namespace l4619
