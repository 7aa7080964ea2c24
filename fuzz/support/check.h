// What a target asserts of the code it drives. A broken promise is a crash
// that libFuzzer keeps, with the promise's text on standard error.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Said on standard error and in the sanitizers' summary line, which reaches
// libFuzzer's log also when the target's own output is closed.
[[noreturn]] inline void broken(const char *promise, const char *file, int line) {
    char text[512];
    snprintf(text, sizeof text, "broken promise at %s:%d: %s", file, line, promise);
    fprintf(stderr, "%s\n", text);
    __sanitizer_report_error_summary(text);
    abort();
}

}  // namespace fuzz

// FUZZ_PROMISE(condition): the code under test must make condition hold.
#define FUZZ_PROMISE(condition) \
    ((condition) ? static_cast<void>(0) : ::fuzz::broken(#condition, __FILE__, __LINE__))
