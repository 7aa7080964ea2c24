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

}  // namespace l4619::directory
