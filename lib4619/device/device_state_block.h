// The device-state block's keys, for the library's own use: the event
// manager's creator and the device-state accessors derive them the same way.
#pragma once

#include <optional>

#include "lib4619/store/block.h"

namespace l4619::device {

// The block has no small key of its own: its memory and semaphore keys are
// ftok keys on the event manager's directory. When ftok fails, logs
// "%s@%d [function:libevmgr]" with the caller's name and line and gives none.
std::optional<store::Block> device_state_block(const char *function, int line) noexcept;

}  // namespace l4619::device
