// PENDING: stands for lib4619/calls/call_state.h until the call-state block
// is on main; removed then.
#pragma once

extern "C" int getCurrentCallState(void) noexcept;
