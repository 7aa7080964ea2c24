// Who is sending: the process name and its row in the client table, read
// afresh for every request.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "lib4619/audio/audio_internal.h"
#include "lib4619/common/unique_fd.h"

extern "C" L4619_API const AudioClient audioClientList[AUD_CLIENT_ROWS] = {
    {"none", AUD_CLIENT_NONE},
    {"audiosvr", AUD_CLIENT_AUDIOSVR},
    {"zelp", AUD_CLIENT_ZELP},
    {"gui", AUD_CLIENT_GUI},
    {"java", AUD_CLIENT_JAVA},
    {"dspx", AUD_CLIENT_DSPX},
    {"not_registered", AUD_CLIENT_NOT_REGISTERED},
};

namespace l4619::audio {

namespace {

// Only this much of the command line counts: a long path is cut before its
// last component is taken.
constexpr size_t kCmdlineBytes = 19;
constexpr int kFallbackRow = AUD_CLIENT_ROWS - 1;

}  // namespace

bool read_process_name(ProcessName &out) {
    snprintf(out.cmdline_path, sizeof out.cmdline_path, "/proc/%d/cmdline",
             static_cast<int>(getpid()));
    UniqueFd fd(open(out.cmdline_path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "no such file %s\n", out.cmdline_path);
        return false;
    }
    char cmdline[kCmdlineBytes + 1] = {};
    size_t got = 0;
    while (got < kCmdlineBytes) {
        ssize_t n = read(fd.get(), cmdline + got, kCmdlineBytes - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // The text ends at its first NUL (the end of argv[0]) or after 19 bytes.
    const char *slash = strrchr(cmdline, '/');
    const char *name = slash ? slash + 1 : cmdline;
    static_assert(sizeof out.name > kCmdlineBytes);
    snprintf(out.name, sizeof out.name, "%s", name);
    return true;
}

const AudioClient &client_row(const char *name) {
    for (int row = 0; row < kFallbackRow; ++row)
        if (strcmp(name, audioClientList[row].name) == 0) return audioClientList[row];
    return audioClientList[kFallbackRow];
}

}  // namespace l4619::audio
