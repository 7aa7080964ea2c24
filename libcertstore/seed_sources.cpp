/*
 * Feeds the caller's mixer from the clocks, the environment, a hardware device and the kernel,
 * piece by piece, keeping nothing between calls. The helpers for clocks and environment drop the
 * mixer's status, while those for the device and the kernel return it, so the last two steps alone
 * decide the result. A source that yields nothing counts as 0, which a caller cannot tell from
 * success.
 */
#include "libcertstore/seed_sources.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lib4619/common/unique_fd.h"
#include "platform/crypto/secret.h"

namespace certstore {

namespace {

constexpr const char kDevice[] = "/dev/omap_rng";
constexpr size_t kDeviceRead = 1000;
constexpr size_t kKernelBytes = 32;

int mix_word(const SeedMixer &mix, uint32_t value) {
    unsigned char bytes[sizeof value];
    memcpy(bytes, &value, sizeof value);
    return mix(bytes, sizeof bytes);
}

void mix_environment(const SeedMixer &mix, const char *name) {
    const char *value = getenv(name);
    // An unset name mixes nothing. A value goes in without its NUL and is cut at 4096 bytes.
    if (value)
        mix(reinterpret_cast<const unsigned char *>(value),
            static_cast<unsigned int>(strnlen(value, 4096)));
}

void mix_clocks(const SeedMixer &mix) {
    mix_word(mix, static_cast<uint32_t>(time(nullptr)));
    struct tms t {};
    times(&t);  // its own result (the uptime in ticks) is not used
    mix_word(mix, static_cast<uint32_t>(t.tms_utime));
    mix_word(mix, static_cast<uint32_t>(t.tms_stime));
    mix_word(mix, static_cast<uint32_t>(t.tms_cutime));
    mix_word(mix, static_cast<uint32_t>(t.tms_cstime));
}

void mix_time_of_day(const SeedMixer &mix) {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    mix_word(mix, static_cast<uint32_t>(tv.tv_sec));
    mix_word(mix, static_cast<uint32_t>(tv.tv_usec));
}

// One read, as the device hands out what it has at once.
int mix_device(const SeedMixer &mix) {
    l4619::UniqueFd fd(open(kDevice, O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    crypto::Secret<kDeviceRead> buf;
    ssize_t n;
    do {
        n = read(fd.get(), buf.bytes, sizeof buf.bytes);
    } while (n < 0 && errno == EINTR);
    // Only the bytes read are mixed: if the device gives 200, n is 200 and the rest of the buffer
    // stays out.
    return n > 0 ? mix(buf.bytes, static_cast<unsigned int>(n)) : 0;
}

// The kernel's pool, which the handset's own sources alone could not
// replace: the clocks are guessable and the device may fail quietly.
int mix_kernel(const SeedMixer &mix) {
    crypto::Secret<kKernelBytes> buf;
    size_t got = 0;
    while (got < sizeof buf.bytes) {
        ssize_t r = getrandom(buf.bytes + got, sizeof buf.bytes - got, 0);
        if (r < 0 && errno == EINTR) continue;
        // A short answer only advances got, so 20 bytes are followed by a request for 12. An error
        // other than EINTR ends the loop, and whatever arrived is still mixed.
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got ? mix(buf.bytes, static_cast<unsigned int>(got)) : 0;
}

}  // namespace

int mix_seed_sources(SeedPass pass, const SeedMixer &mix) {
    mix_clocks(mix);
    if (pass == SeedPass::first) mix_environment(mix, "mymacaddr");
    mix_environment(mix, "serialnum");
    mix_time_of_day(mix);
    if (pass == SeedPass::first) {
        fputs("Hello from RSA_InitRandomLinux\n", stdout);
        fflush(stdout);
    }
    int device = mix_device(mix);
    int kernel = mix_kernel(mix);
    // Both sources have been mixed before either status is tested, so a failing device never keeps
    // the kernel's bytes out.
    return device != 0 ? device : kernel;
}

}  // namespace certstore
