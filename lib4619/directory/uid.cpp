// Contact uids: the handset's manufacturing bytes, the time and a random
// part.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib4619/config/store.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/directory/directory.h"

namespace {

// The generator's state, per process: the manufacturing variables once
// they could be read (validMfgVar, their validity mask, is 0 until then),
// whether the random generator is seeded, and the time of the previous uid.
std::mutex uid_mutex;
MfgVar mfgVar;
uint32_t validMfgVar = 0;
bool seeded = false;
uint32_t curr_time = 0;

}  // namespace

extern "C" {

int get_uuid_str(char *dst, int size) noexcept {
    std::lock_guard<std::mutex> lock(uid_mutex);
    if (validMfgVar == 0) {
        memset(&mfgVar, 0, sizeof mfgVar);
        getMfgVar(&mfgVar);
        validMfgVar = mfgVar.validMask;
    }
    // Seeded once: seeding again with the same second, while the
    // manufacturing variables are missing, would repeat the random part and
    // give every contact of that second the same uid.
    if (!seeded) {
        srand(static_cast<unsigned>(lib_getCurrTimeAndDate(nullptr)));
        seeded = true;
    }
    auto now = static_cast<uint32_t>(lib_getCurrTimeAndDate(nullptr));
    uint32_t r = static_cast<uint32_t>(rand()) ^ curr_time;
    curr_time = now;
    const uint8_t *m = mfgVar.bytes6;
    char uid[64];
    int n = snprintf(uid, sizeof uid, "%4s%02X%02X%02X%02X%02X%02X-%08X-%04X", "4619-", m[0], m[1],
                     m[2], m[3], m[4], m[5], now, r);
    if (dst && size > 0) snprintf(dst, static_cast<size_t>(size), "%s", uid);
    return n;
}

}  // extern "C"
