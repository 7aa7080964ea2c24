// How an exported operation holds the directory block.
#pragma once

#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

// Runs fn on the held block when it can be locked and was set up; else
// refused.
template <typename R, typename Fn>
R on_directory(R refused, Fn fn) {
    HeldDirectory block;
    if (!block || !indexed(block.get())) return refused;
    return fn(block.get());
}

// Keeps block held until the directory is loaded: a load this process can
// make (its own, or one not begun) is finished at once; another process's
// is waited for, the lock given up meanwhile. true when loaded and held;
// false (logged, with why: "not flushed") when the other process takes too
// long, or when the lock cannot be had again (block is then not held).
bool hold_loaded(HeldDirectory &block, const char *why);

}  // namespace l4619::directory
