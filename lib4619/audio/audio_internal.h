// What the audio client's files share inside the library: the queue ids of
// this process, the process name and client row, the pieces that make a
// queue, the look-up of request names, and ending a wait for an answer.
#pragma once

#include <sys/types.h>

#include "lib4619/audio/audio_client.h"
#include "lib4619/common/unique_fd.h"

// The queue ids of this process, -1 until the first request that needs the
// queue has made it. Read and written with __atomic builtins: threads may
// race to make a queue, and both then get the same one.
extern "C" {
extern int sendAudEventQueue;
extern int sendAudToneEventQueue;
extern int g_AudEventRspQueue;
}

namespace l4619::audio {

// The process name: the last path component of the first 19 bytes of the
// command line (at most 18 characters, so the reply key file name fits).
struct ProcessName {
    char cmdline_path[32];  // "/proc/PID/cmdline"
    char name[20];
};

// false, logged, when the command-line file cannot be opened.
bool read_process_name(ProcessName &out);

// The row of audioClientList for a name: rows 0 to 5 by name, else row 6.
const AudioClient &client_row(const char *name);

// The key file, created when missing, open read-write; an empty descriptor
// (logged) when it cannot be created.
UniqueFd open_key_file(const char *path);
// ftok(path, 0); -1, logged, on failure.
key_t queue_key(const char *path);
// msgget with create; -1, logged, on failure.
int get_queue(key_t key);

// Ends the wait of this process's exchange that is blocked receiving its
// answer, if there is one: that thread gives up as if the receive had failed
// and releases the reply lock itself. Nothing goes to the audio server.
void abandon_exchange();

inline int load_id(const int *id) {
    return __atomic_load_n(id, __ATOMIC_ACQUIRE);
}
inline void store_id(int *id, int value) {
    __atomic_store_n(id, value, __ATOMIC_RELEASE);
}

}  // namespace l4619::audio
