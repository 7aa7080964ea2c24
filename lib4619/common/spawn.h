// Running one of the handset's helper programs: a fixed argument vector
// handed straight to the program, never through a shell.
#pragma once

namespace l4619 {

// Starts path with argv (argv[0] first, a null pointer last) and waits for
// it. The child starts with no signal blocked, every signal at its default
// and no descriptor but 0, 1 and 2: what the caller ignores, blocks or holds
// open is none of the program's business. posix_spawn runs nothing of ours between fork and exec, so the
// child can never stop on a lock or a log line another thread held.
// The wait status; -1 with errno set when the program could not be started
// or its status could not be collected.
int spawn_and_wait(const char *path, char *const argv[]) noexcept;

}  // namespace l4619
