// The openssl command line as the independent check of what the crypto code
// produces and reads: run with arguments (no shell), fed bytes on its
// standard input, its output and status handed back. Also a scratch folder
// for the files both sides work on. Usable from unit tests too: nothing here
// needs the sandbox.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testbed {

struct CommandResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;  // standard output, every byte
    std::string err;  // standard error
};

// Runs argv[0] (searched in PATH) with argv, input on its standard input.
CommandResult run_command(const std::vector<std::string> &argv, std::string_view input = {});
// "openssl ARGS...".
CommandResult openssl(const std::vector<std::string> &args, std::string_view input = {});

// A fresh folder under /tmp, removed with everything in it when this goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

}  // namespace testbed
