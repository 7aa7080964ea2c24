/* The FIPS group's headers are C headers: this file compiles them as C (for
 * the host and, in the armel build, for the handset). */
#include "lib4619/fips/fips_status.h"
#include "lib4619/fips/fips_test_file.h"

int fips_headers_compile_as_c(void) {
    return (int)sizeof fipsTestData;
}
