// What the plain-file helpers keep inside the library.
#pragma once

#include <sys/types.h>

// A file's size from stat; 0 when it cannot be examined.
off_t fileLen(const char *path);
