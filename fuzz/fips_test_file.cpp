// Fuzz target: a known-answer test vector file as it may be found, read whole
// and split into its tagged fields. Whatever the file holds, every field is
// none or a terminated text inside the file's buffer, with no line end in it
// but a second trailing one, and the buffer's end is never passed.
#include "lib4619/fips/fips_test_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"

namespace {

constexpr char kPath[] = "/tmp/fips.vectors";

void check_field(const char *field, const char *text, size_t size) {
    if (!field) return;
    FUZZ_PROMISE(field >= text && field <= text + size);
    const size_t left = static_cast<size_t>(text + size - field);
    const size_t n = strnlen(field, left + 1);
    FUZZ_PROMISE(n <= left);
    // The value ends its line: a line feed inside it can only be the one a
    // single cut left before a second line end.
    if (const char *lf = static_cast<const char *>(memchr(field, '\n', n)))
        FUZZ_PROMISE(lf == field + n - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/tmp"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::put_file(kPath, data, size)) return 0;
    char *text = nullptr;
    int n = readFIPSTestFile(kPath, &text);
    if (size == 0) {
        FUZZ_PROMISE(n == -1 && text == nullptr);
        return 0;
    }
    FUZZ_PROMISE(n == static_cast<int>(size) && text != nullptr && text[size] == '\0');
    FUZZ_PROMISE(parseFIPSTestFile(text) == 0);
    const FipsTestData &d = fipsTestData;
    for (const char *field : {d.library, d.test, d.testType, d.key, d.key1, d.key2, d.key3, d.iv,
                              d.plaintext, d.ciphertext, d.message, d.xseed})
        check_field(field, text, size);
    free(text);
    fipsTestData = FipsTestData{};
    return 0;
}
