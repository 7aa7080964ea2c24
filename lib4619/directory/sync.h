// The record file task "PerDirSyncData" as steps on a block the caller
// holds, and the flush. The task of the process that created the block loads
// the record file after start, at most eleven lines a step while no call is
// active, and then writes marked contacts back one a step, only while no
// call is active.
#pragma once

#include "lib4619/directory/directory_block.h"

namespace l4619::directory {

// Ticks of 10 ms between the task's steps.
inline constexpr int kIdleTicks = 1000, kLoadTicks = 50, kWriteTicks = 10;
inline constexpr int kLinesPerStep = 11;

// One step of the task by the block's sync state; the ticks to sleep before
// the next one.
int gDir_sync_step(DirectoryBlock *base);

// Opens the record file and reads its version line (state 1): the rewrite
// flag is cleared only for a file of the current version, and the state
// becomes 2 when there are lines to load, else 4. A file that cannot be
// loaded is kept aside before anything can overwrite it. Speed dial 1 gets
// its reserved binding either way.
void begin_load(DirectoryBlock *base);
enum class LoadStep { more, paused, done };
// Loads the next lines of this process's load: at most limit of them (-1:
// all), and with yield only while no call is active. done once the file has
// been read to its end (or could not be).
LoadStep load_records(DirectoryBlock *base, int limit, bool yield);
// The highest item id in the record file's lines (0 for none, or for a file
// that will not be loaded). A contact added before the load has read every
// line must get an id above it: one of a line not read yet would make that
// line merge into the new contact.
uint32_t highest_item_id_in_file();
// Whether this process holds a load that has not ended.
bool loading_here();
void end_load();

// Finishes a load that has not ended when this process can (its own, or one
// not begun yet): true when the directory is loaded (or there is nothing to
// load), false while another process is loading it.
bool finish_load(DirectoryBlock *base);
// Writes every marked contact now, whatever the call state; state 4. Only a
// loaded directory is written: false before that or when writing fails.
bool flush_locked(DirectoryBlock *base);

}  // namespace l4619::directory
