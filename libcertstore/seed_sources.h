// The handset's sources of seed material, in the order the seeding mixes
// them into a random object. Kept apart from the provider so that what is
// mixed can be checked byte by byte.
#pragma once

#include <cstddef>
#include <functional>

namespace certstore {

enum class SeedPass {
    first,  // a session's first seeding: announces itself, mixes mymacaddr too
    again,  // every later one
};

// Mixes one piece of seed material; returns the kit status of mixing it.
using SeedMixer = std::function<int(const unsigned char *bytes, unsigned int n)>;

// Hands mix, in this order: the time in seconds; the four process times
// (user, system, children's user and system); on the first pass the
// environment value mymacaddr, when set; serialnum, when set; gettimeofday's
// seconds and microseconds (every number 4 bytes in the processor's order);
// what one read of up to 1000 bytes from "/dev/omap_rng" returned, when the
// device opens and gives anything; 32 bytes from the kernel's random pool.
// The first pass prints "Hello from RSA_InitRandomLinux" on standard output
// before the device is read.
//
// Returns the status of mixing the device's bytes, else of the kernel's: a
// missing device or source is no error, and what mixing the clocks and the
// environment says is not looked at.
int mix_seed_sources(SeedPass pass, const SeedMixer &mix);

}  // namespace certstore
