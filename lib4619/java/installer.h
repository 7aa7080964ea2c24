// Running the handset's MIDlet installer script.
#pragma once

namespace l4619::java {

inline constexpr const char kInstaller[] = "/sbin/automidletinstall.sh";

// Runs the installer with option and its operands as separate arguments, no
// shell between, waits for it and logs "%s return val=%d" with the command
// line. Its wait status, or -1 when it could not be started or waited for.
int run_installer(const char *option, const char *first, const char *second) noexcept;

}  // namespace l4619::java
