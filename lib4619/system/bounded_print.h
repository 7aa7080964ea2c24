// printf into a bounded buffer, counting what it holds.
#pragma once

namespace l4619::system {

// vsnprintf into buf (size bytes with the NUL); the length of the text now
// in buf, not the length it would have had. 0, writing nothing, for a size
// below 1.
__attribute__((format(printf, 3, 4))) int my_snprintf(char *buf, int size, const char *fmt,
                                                      ...) noexcept;

}  // namespace l4619::system
