// System V semaphore steps shared by the store's locks.
#pragma once

namespace l4619 {

// One semop of delta on semaphore num of set semid, with SEM_UNDO so the
// kernel gives the unit back if the process dies holding it. A wait that a
// signal interrupts is resumed rather than reported as a failed lock.
// Returns 0, or -1 with errno set.
int sem_step(int semid, unsigned short num, short delta) noexcept;

}  // namespace l4619
