// The record file task's steps by sync state, and the flush.
#include <unistd.h>

#include "lib4619/calls/call_state.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/record_file.h"
#include "lib4619/directory/sync.h"

namespace l4619::directory {

namespace {

bool idle() {
    return getCurrentCallState() == CALL_STATE_IDLE;
}

// The state is moved on before the load and put back only for more or paused, so a finished load,
// or none held by this process, leaves the block in step.
int load_step(DirectoryBlock *base) {
    base->syncState = GDIR_SYNC_IN_STEP;
    if (!loading_here()) return kIdleTicks;
    switch (load_records(base, kLinesPerStep, true)) {
        case LoadStep::more:
            base->syncState = GDIR_SYNC_LOADING;
            return kLoadTicks;
        case LoadStep::paused:
            base->syncState = GDIR_SYNC_LOADING;
            return kIdleTicks;
        case LoadStep::done:
            break;
    }
    return kIdleTicks;
}

// With contacts marked, this only prepares the file; the write starts a step later, after 10 ticks
// (100 ms), and write_step looks at the call state then.
int in_step(DirectoryBlock *base) {
    // A handle left from an earlier write may point at a file replaced since.
    close_record_file();
    if (base->markedCount == 0) return kIdleTicks;
    // A file that cannot be opened in place (a missing one above all) is
    // written whole, so no contact is left out of it.
    if (!base->rewriteFile && !open_record_file()) base->rewriteFile = 1;
    base->syncState = GDIR_SYNC_WRITING;
    return kWriteTicks;
}

int write_step(DirectoryBlock *base) {
    // The state stays at writing during a call, so the same write is tried again 1000 ticks (10 s)
    // later.
    if (!idle()) return kIdleTicks;
    if (base->rewriteFile) {
        write_whole_file(base);
        base->syncState = GDIR_SYNC_IN_STEP;
        return kIdleTicks;
    }
    // The state is kept in the block but the handle is not, so writing can be found with no file
    // open; in_step then opens it again.
    if (gDir_fd < 0) {
        base->syncState = GDIR_SYNC_IN_STEP;
        return kIdleTicks;
    }
    // A mark position past the last slot starts the search over from slot 0.
    if (base->lowestMarked >= PERDIR_SLOTS) base->lowestMarked = 0;
    FlashWrite w = gDir_write_to_flash(base, gDir_fd, base->lowestMarked, 1);
    if (!w.failed) fdatasync(gDir_fd);
    // The next step resumes here, unless perdir_mark_for_flash_write marks a lower slot meanwhile
    // and pulls the position back.
    base->lowestMarked = static_cast<uint16_t>(w.next);
    // A failure, the end of the slots or no marks left ends the round; marks that remain start a
    // new one from in_step.
    if (!w.failed && w.next < PERDIR_SLOTS && base->markedCount > 0) return kWriteTicks;
    close_record_file();
    base->syncState = GDIR_SYNC_IN_STEP;
    return kIdleTicks;
}

}  // namespace

int gDir_sync_step(DirectoryBlock *base) {
    switch (base->syncState) {
        case GDIR_SYNC_INDEXED:
            begin_load(base);
            return base->syncState == GDIR_SYNC_LOADING ? kLoadTicks : kIdleTicks;
        case GDIR_SYNC_LOADING:
            return load_step(base);
        case GDIR_SYNC_IN_STEP:
            return in_step(base);
        case GDIR_SYNC_WRITING:
            return write_step(base);
        default:
            return kIdleTicks;
    }
}

bool finish_load(DirectoryBlock *base) {
    if (base->syncState == GDIR_SYNC_INDEXED) begin_load(base);
    if (base->syncState != GDIR_SYNC_LOADING) return true;
    if (!loading_here()) return false;
    // Without a limit or yielding, the rest of the file is read in this one call, even during a
    // phone call.
    load_records(base, -1, false);
    base->syncState = GDIR_SYNC_IN_STEP;
    return true;
}

bool flush_locked(DirectoryBlock *base) {
    if (base->syncState != GDIR_SYNC_IN_STEP && base->syncState != GDIR_SYNC_WRITING) return false;
    bool ok = true;
    if (base->markedCount != 0) {
        if (!base->rewriteFile && gDir_fd < 0 && !open_record_file()) base->rewriteFile = 1;
        if (base->rewriteFile) {
            ok = write_whole_file(base);
        } else {
            // The pass starts at slot 0, not at lowestMarked, and has no limit.
            FlashWrite w = gDir_write_to_flash(base, gDir_fd, 0, -1);
            ok = !w.failed && fdatasync(gDir_fd) == 0;
        }
    }
    // Set after a failure too, so the task's in_step takes up whatever is still marked.
    base->syncState = GDIR_SYNC_IN_STEP;
    close_record_file();
    return ok;
}

}  // namespace l4619::directory
