// Reading the kernel's figures: unsigned decimal numbers in a line of text.
#pragma once

#include <cstddef>

namespace l4619::system {

// Reads up to count figures from text: each an unsigned decimal number after
// blanks, ending at a blank or the end of the text, and within unsigned.
// Stops at the first that is not; the number of figures read.
size_t read_figures(const char *text, unsigned *out, size_t count) noexcept;

}  // namespace l4619::system
