// main() of every integration test binary: refuses to run outside the sandbox.
#include <gtest/gtest.h>

#include <cstdio>

#include "testbed/lib/testbed.h"

int main(int argc, char **argv) {
    if (!testbed::in_sandbox()) {
        fprintf(stderr,
                "%s: integration tests use the handset's IPC keys and paths; run them "
                "inside testbed/sandbox (ctest does)\n",
                argv[0]);
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
