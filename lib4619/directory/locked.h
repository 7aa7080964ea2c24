// The directory block held by an exported operation: released when the
// operation returns, or explicitly where the operation's result is the
// result of the release.
#pragma once

#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

class Locked {
  public:
    Locked() { acquire(); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    ~Locked() { release(); }

    // Takes the lock again after a release: true when held.
    bool acquire() {
        void *address = nullptr;
        result_ = gDir_getVarPointer(&address, &semid_);
        base_ = result_ == 0 ? static_cast<DirectoryBlock *>(address) : nullptr;
        return base_ != nullptr;
    }
    // The result of releasing (0 or -1); 0 when not held.
    int release() {
        if (!base_) return 0;
        int rc = gDir_releaseVarPointer(base_, &semid_);
        base_ = nullptr;
        return rc;
    }

    explicit operator bool() const { return base_ != nullptr; }
    DirectoryBlock *get() const { return base_; }
    DirectoryBlock *operator->() const { return base_; }
    // What taking the lock gave: 0, or negative when it could not be had.
    int result() const { return result_ < 0 ? result_ : 0; }

  private:
    DirectoryBlock *base_ = nullptr;
    int semid_ = -1;
    int result_ = -1;
};

// Runs fn on the held block when it can be locked and was set up; else
// refused.
template <typename R, typename Fn>
R on_directory(R refused, Fn fn) {
    HeldDirectory block(kDirBlock);
    if (!block || !indexed(block.get())) return refused;
    return fn(block.get());
}

}  // namespace l4619::directory
