/* The directory headers are C headers: this file compiles them as C (for
 * the host and, in the armel build, for the handset), their layout
 * assertions included. */
#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_block.h"
#include "lib4619/directory/directory_io.h"
#include "lib4619/directory/indexes.h"

int directory_headers_compile_as_c(void) {
    return (int)sizeof(DirectoryBlock);
}
