// Creating, enabling, resetting and deleting timers. The created list is
// changed under its own mutex and the active list under the process mutex;
// no path holds both.
#include <cstring>
#include <mutex>

#include "lib4619/common/pthread_lock.h"
#include "lib4619/timers/app_timers.h"

namespace {

constexpr size_t kNameChars = 6;

// Whether block is on the created list; the caller holds its mutex.
bool is_listed(const TimerControlBlock *block) {
    const TimerControlBlock *first = TM_Created_Timers_List;
    if (!first) return false;
    const TimerControlBlock *at = first;
    do {
        if (at == block) return true;
        at = at->createdNext;
    } while (at && at != first);
    return false;
}

bool is_created(const TimerControlBlock *block) {
    return block && block->id == TM_TIMER_ID;
}

bool valid_enable(int enable) {
    return enable == 0 || enable == 1;
}

// Puts an inactive timer on the active list; the caller holds the process mutex.
void start(TimerControlBlock *block, uint32_t ms) {
    block->active = 1;
    TM_Start_Timer(&block->activeNode, ms);
}

}  // namespace

extern "C" {

int TM_Create_Timer(TimerControlBlock *block, const char *name, TM_Routine routine,
                    uint32_t argument, uint32_t initialTime, uint32_t rescheduleTime,
                    int enable) noexcept {
    if (!block) return TM_INVALID_TIMER;
    if (!routine) return TM_INVALID_FUNCTION;
    if (!valid_enable(enable)) return TM_INVALID_OPERATION;
    if (initialTime == 0) return TM_INVALID_TIME;
    {
        l4619::PthreadLock lock(TM_Created_List_Protect_Mut);
        // Created twice, the block would stand on the list twice.
        if (is_created(block) && is_listed(block)) return TM_INVALID_TIMER;
        memset(block, 0, sizeof *block);
        if (name) memcpy(block->name, name, strnlen(name, kNameChars));
        block->routine = routine;
        block->argument = argument;
        block->initialTime = initialTime;
        block->rescheduleTime = rescheduleTime;
        block->activeNode.owner = block;
        block->id = TM_TIMER_ID;
        CSC_Place_On_List(&TM_Created_Timers_List, block);
        ++TM_Total_Timers;
    }
    if (enable) {
        l4619::PthreadLock lock(TM_Process_Protect_Mut);
        if (is_created(block) && !block->active) start(block, initialTime);
    }
    return TM_SUCCESS;
}

int TM_Control_Timer(TimerControlBlock *block, int enable) noexcept {
    if (!block) return TM_INVALID_TIMER;
    l4619::PthreadLock lock(TM_Process_Protect_Mut);
    if (!is_created(block)) return TM_INVALID_TIMER;
    if (!valid_enable(enable)) return TM_INVALID_OPERATION;
    if (enable && !block->active) {
        // A one-shot timer that has expired starts again for its initial
        // time: a reschedule time of 0 would never expire.
        bool again = block->expirations != 0 && block->rescheduleTime != 0;
        start(block, again ? block->rescheduleTime : block->initialTime);
    } else if (!enable && block->active) {
        block->active = 0;
        TM_Stop_Timer(&block->activeNode);
    }
    return TM_SUCCESS;
}

int TM_Reset_Timer(TimerControlBlock *block, TM_Routine routine, uint32_t initialTime,
                   uint32_t rescheduleTime, int enable) noexcept {
    if (!block) return TM_INVALID_TIMER;
    l4619::PthreadLock lock(TM_Process_Protect_Mut);
    if (!is_created(block)) return TM_INVALID_TIMER;
    if (!routine) return TM_INVALID_FUNCTION;
    if (!valid_enable(enable)) return TM_INVALID_OPERATION;
    if (initialTime == 0) return TM_INVALID_TIME;
    if (block->active) return TM_NOT_DISABLED;
    block->routine = routine;
    block->initialTime = initialTime;
    block->rescheduleTime = rescheduleTime;
    block->expirations = 0;
    if (enable) start(block, initialTime);
    return TM_SUCCESS;
}

int TM_Delete_Timer(TimerControlBlock *block) noexcept {
    if (!block) return TM_INVALID_TIMER;
    {
        l4619::PthreadLock lock(TM_Process_Protect_Mut);
        if (!is_created(block)) return TM_INVALID_TIMER;
        if (block->active) return TM_NOT_DISABLED;
        // From here no call can start it again.
        block->id = 0;
    }
    l4619::PthreadLock lock(TM_Created_List_Protect_Mut);
    CSC_Remove_From_List(&TM_Created_Timers_List, block);
    --TM_Total_Timers;
    return TM_SUCCESS;
}

}  // extern "C"
