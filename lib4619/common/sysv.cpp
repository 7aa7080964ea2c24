/*
 * Applies one System V semaphore operation, retrying when a signal interrupts it.
 */
#include "lib4619/common/sysv.h"

#include <sys/sem.h>

#include <cerrno>

namespace l4619 {

int sem_step(int semid, unsigned short num, short delta) noexcept {
    sembuf op{};
    op.sem_num = num;
    op.sem_op = delta;
    // The kernel reverses the step when the process exits, even by crashing.
    op.sem_flg = SEM_UNDO;
    int rc;
    do {
        rc = semop(semid, &op, 1);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace l4619
