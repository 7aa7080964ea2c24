// The utility block: created once (never replaced), defaults rewritten on
// every start of its creator.
#include "lib4619/store/utilvar.h"

#include <cstddef>
#include <cstring>

#include "lib4619/store/block.h"

namespace {

constexpr l4619::store::Block kUtil{GUTILVAR_KEY, GUTILVAR_SIZE};
constexpr char kDefaultLoadName[] = "PELARGO.zup";
static_assert(sizeof kDefaultLoadName == 12);

}  // namespace

extern "C" {

int initGUtilVarStruct(void) noexcept {
    int created = kUtil.create();
    // An existing block gets its defaults back too; its other bytes stay.
    l4619::store::Held<GUtilVar> util(kUtil);
    if (util) {
        memcpy(util->loadName, kDefaultLoadName, sizeof kDefaultLoadName);
        util->byte10 = 0xFF;
        util->value0 = 0;
    }
    return created;
}

int rmGUtilVarStruct(void) noexcept { return kUtil.remove(); }

int getGUtilVarPoint(void **address, int *semid) noexcept { return kUtil.point(address, semid); }
int releaseGUtilVarPoint(void *address, int *semid) noexcept {
    return kUtil.release(address, semid);
}
int getGUtilVarVal(int kind, int offset, void *dst) noexcept {
    return kUtil.get(kind, offset, dst);
}
int setGUtilVarVal(int kind, int offset, const void *src) noexcept {
    return kUtil.set(kind, offset, src);
}
int setGUtilVarIntVal(int kind, int offset, int value) noexcept {
    return kUtil.set_int(kind, offset, value);
}

}  // extern "C"
