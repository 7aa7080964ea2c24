// The event manager's device-state block, which it creates at its start.
// Its fields and accessors belong to the device-state code.
#include <sys/ipc.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

#include "lib4619/events/events.h"
#include "lib4619/store/shstruct.h"

namespace {

constexpr const char kKeyPath[] = "/var/tmp";
constexpr int kSize = 20;

struct Keys {
    key_t memory, semaphore;
};

bool make_keys(Keys &keys, int line, const char *function) {
    keys.memory = ftok(kKeyPath, 'H');
    keys.semaphore = keys.memory == -1 ? -1 : ftok(kKeyPath, 'E');
    if (keys.semaphore != -1) return true;
    syslog(LOG_DEBUG, "%s@%d [%s:%s]\n", strerror(errno), line, function, "libevmgr");
    return false;
}

}  // namespace

extern "C" {

L4619_API int initGEvmgrVarStruct(void) noexcept {
    Keys keys;
    if (!make_keys(keys, __LINE__, "initGEvmgrVarStruct")) return -1;
    return init_shstruct(keys.memory, kSize, keys.semaphore, 1, 0);
}

L4619_API int rmGEvmgrVarStruct(void) noexcept {
    Keys keys;
    if (!make_keys(keys, __LINE__, "rmGEvmgrVarStruct")) return -1;
    return rm_shstruct(keys.memory, kSize, keys.semaphore, 1, 0);
}

}  // extern "C"
