// Test side of the MIDlet installer stand-in (testbed/peers/midlet-installer):
// putting it where the handset's installer script lives, choosing its exit
// status, and reading the runs it journaled.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testbed {

class MidletInstaller {
  public:
    // Puts the stand-in at /sbin/automidletinstall.sh with an empty journal
    // and every exit status 0.
    MidletInstaller();
    // Takes the script away again: the installer is then missing.
    ~MidletInstaller();
    MidletInstaller(const MidletInstaller &) = delete;
    MidletInstaller &operator=(const MidletInstaller &) = delete;

    // Runs with option ("-i", "-u") exit with status from now on.
    void set_status(std::string_view option, int status);

    struct Run {
        pid_t pid = 0;
        pid_t parent = 0;
        std::vector<std::string> args;  // after the program's name, as received
    };
    std::vector<Run> runs() const;
    void clear_runs();

    static constexpr const char *kPath = "/sbin/automidletinstall.sh";
};

}  // namespace testbed
