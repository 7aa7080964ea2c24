// The network-utility block's accessor family.
#include "lib4619/netutil/netutil_block.h"

#include "lib4619/store/block.h"

namespace {

// The two-argument form uses key 5 for both the shared memory and the semaphore, so the accessors
// below agree on block and lock.
constexpr l4619::store::Block kNetutil{GNETUTILVAR_KEY, GNETUTILVAR_SIZE};

}  // namespace

extern "C" {

int getGNetutilVarPoint(void **address, int *semid) noexcept {
    return kNetutil.point(address, semid);
}
int releaseGNetutilVarPoint(void *address, int *semid) noexcept {
    // No key is passed on: the address and semid from getGNetutilVarPoint alone tell what to
    // release.
    return kNetutil.release(address, semid);
}
int getGNetutilVarVal(int kind, int offset, void *dst) noexcept {
    return kNetutil.get(kind, offset, dst);
}
int setGNetutilVarVal(int kind, int offset, const void *src) noexcept {
    return kNetutil.set(kind, offset, src);
}
int setGNetutilVarIntVal(int kind, int offset, int value) noexcept {
    // With a text kind the little-endian bytes end at the first zero: 0x4241 is written as "AB".
    return kNetutil.set_int(kind, offset, value);
}

}  // extern "C"
