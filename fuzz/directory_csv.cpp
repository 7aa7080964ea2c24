// Fuzz target: arbitrary bytes as the directory's comma-separated exchange file,
// imported, exported and imported again (fuzz/directory_exchange.h).
#include "fuzz/directory_exchange.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    exchange_fuzz::enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return exchange_fuzz::round_trip(data, size, true);
}
