// The event manager's device-state block, which it creates at its start.
// Its fields and accessors belong to the device-state code.
#include "lib4619/device/device_state_block.h"
#include "lib4619/events/events.h"

extern "C" {

L4619_API int initGEvmgrVarStruct(void) noexcept {
    auto block = l4619::device::device_state_block("initGEvmgrVarStruct", __LINE__);
    return block ? block->create() : -1;
}

L4619_API int rmGEvmgrVarStruct(void) noexcept {
    auto block = l4619::device::device_state_block("rmGEvmgrVarStruct", __LINE__);
    return block ? block->remove() : -1;
}

}  // extern "C"
