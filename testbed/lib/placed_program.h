// Helper programs at the handset's paths. The sandbox's root is
// copy-on-write, so a test may put a program where the handset keeps it
// ("/sbin/arping") for as long as it needs it: the real one from the host,
// or the recording stand-in (testbed/peers/recorder) that journals each run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testbed {

// target at path while the object lives, as a symbolic link; whatever stood
// at path before comes back afterwards.
class PlacedProgram {
  public:
    PlacedProgram(std::string path, const std::string &target);
    ~PlacedProgram();
    PlacedProgram(const PlacedProgram &) = delete;
    PlacedProgram &operator=(const PlacedProgram &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_, saved_;
    bool had_ = false;
};

// The recording stand-in at path, known by the last part of path.
class RecordingProgram {
  public:
    explicit RecordingProgram(const std::string &path);
    ~RecordingProgram();

    // Its runs exit with status from now on.
    void set_status(int status);
    // Its runs from now on end only once the file release exists (removed
    // here first), holding their caller meanwhile.
    void hold_until(const std::string &release);

    struct Run {
        std::string name;  // the program's name, the last part of its path
        pid_t pid = 0;
        pid_t parent = 0;
        // How it was started: the signals blocked and ignored (hex masks)
        // and the descriptors it inherited beyond 0, 1 and 2 ("-": none).
        std::string sigblk, sigign, fds;
        std::vector<std::string> args;  // after the program's name, as received
    };
    // Its runs since the object was made.
    std::vector<Run> runs() const;
    // The runs of every recording program, in the order they came.
    static std::vector<Run> all_runs();

  private:
    PlacedProgram placed_;
    std::string name_;
};

// Where the host keeps the real iputils arping.
inline constexpr const char kHostArping[] = "/usr/bin/arping";

}  // namespace testbed
