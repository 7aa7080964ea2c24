// The init client's log routine.
#pragma once

namespace l4619::initclient {

// Formats into 1024 bytes (a longer text is cut) and logs the text at level.
__attribute__((format(printf, 2, 3))) void Trace(int level, const char *format, ...) noexcept;

}  // namespace l4619::initclient
