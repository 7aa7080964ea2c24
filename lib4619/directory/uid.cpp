// Contact uids: the handset's manufacturing bytes, the time and a random
// part.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "lib4619/common/full_io.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/config/store.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/directory/directory.h"

namespace {

// The generator's state, per process: the manufacturing variables once
// they could be read (validMfgVar, their validity mask, is 0 until then),
// the random generator and the process it was seeded in, and the time of
// the previous uid.
std::mutex uid_mutex;
MfgVar mfgVar;
uint32_t validMfgVar = 0;
uint64_t random_state = 0;
pid_t seeded_in = 0;
uint32_t curr_time = 0;

// The random part must differ between uids made in one second, in one
// process or in several: seeded from the time, every process started in the
// same second would draw the same parts. So the generator is seeded once
// per process from the kernel's pool (the handset's 2.4 kernel has
// /dev/urandom but no getrandom call), and again in a forked child, which
// would otherwise repeat its parent's draws. The library keeps its own
// generator rather than seeding the C library's, which belongs to the
// program.
void seed() {
    uint64_t seed = 0;
    l4619::UniqueFd fd(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (!fd || l4619::read_full(fd.get(), &seed, sizeof seed) != sizeof seed) {
        // No pool to draw from: what differs between processes at least.
        struct timeval now;
        lib_getCurrTimeAndDate(&now);
        seed = (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_usec) ^
               (static_cast<uint64_t>(getpid()) << 16);
    }
    random_state = seed;
    seeded_in = getpid();
}

// splitmix64: a small generator whose every output bit depends on the
// whole state.
uint32_t draw() {
    if (seeded_in != getpid()) seed();
    uint64_t z = (random_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace

extern "C" {

int get_uuid_str(char *dst, int size) noexcept {
    std::lock_guard<std::mutex> lock(uid_mutex);
    if (validMfgVar == 0) {
        memset(&mfgVar, 0, sizeof mfgVar);
        getMfgVar(&mfgVar);
        validMfgVar = mfgVar.validMask;
    }
    auto now = static_cast<uint32_t>(lib_getCurrTimeAndDate(nullptr));
    uint32_t r = draw() ^ curr_time;
    curr_time = now;
    const uint8_t *m = mfgVar.bytes6;
    // With the 32 bytes of a contact's uid the random part keeps its first
    // four hex digits.
    char uid[64];
    int n = snprintf(uid, sizeof uid, "%4s%02X%02X%02X%02X%02X%02X-%08X-%04X", "4619-", m[0], m[1],
                     m[2], m[3], m[4], m[5], now, r);
    if (dst && size > 0) snprintf(dst, static_cast<size_t>(size), "%s", uid);
    return n;
}

}  // extern "C"
