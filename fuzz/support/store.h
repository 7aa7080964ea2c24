// The configuration store as the configuration manager creates it, for
// targets whose code reads settings: the segment (zero-filled) and its 16
// section semaphores, all free. Only inside the world's own IPC and /tmp.
#pragma once

#include "lib4619/config/store.h"

namespace fuzz {

// The store, attached; nullptr when it cannot be made.
PhoneCfgStore *make_config_store();

}  // namespace fuzz
