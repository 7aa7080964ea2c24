// Fuzz target: the command line `tftp` is started with, by fetchd (from a
// fetch request's server text and file names) or by linkd, and the local
// path made from it. Whatever the arguments, every text the parse hands out
// is one of the arguments or lies inside one, a transfer form always names
// its server, and the local path is the destination or, for a folder, the
// folder and the remote name's last component.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "tftp/command_line.h"
#include "tftp/local_file.h"

namespace {

bool inside(const char *p, const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (p >= a.c_str() && p <= a.c_str() + a.size()) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/tmp"});
    fuzz::make_folders("/tmp/folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Arguments are the input's NUL-separated texts, after argv[0].
    std::vector<std::string> args{"/sbin/tftp"};
    std::string arg;
    for (size_t i = 0; i < size && args.size() < 12; ++i) {
        if (data[i] == '\0') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(arg);
    if (args.size() < 3) return 0;  // the usage, before any parse
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    tftp::CommandLine cl = tftp::parse_command_line(static_cast<int>(args.size()), argv.data());
    for (const char *p : {cl.server, cl.srcFile, cl.dstFile})
        if (p) FUZZ_PROMISE(inside(p, args));
    if (cl.form == tftp::CommandLine::Form::transfer) FUZZ_PROMISE(cl.server != nullptr);
    if (!cl.srcFile || !cl.dstFile) return 0;

    std::string path = tftp::local_path(cl.dstFile, cl.srcFile);
    std::string dir = cl.dstFile;
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    FUZZ_PROMISE(path == cl.dstFile || path.rfind(dir + "/", 0) == 0);
    // Into a folder, always: the folder, one "/", and no further "/".
    std::string folder_path = tftp::local_path("/tmp/folder/", cl.srcFile);
    FUZZ_PROMISE(folder_path.rfind("/tmp/folder/", 0) == 0);
    FUZZ_PROMISE(folder_path.find('/', strlen("/tmp/folder/")) == std::string::npos);
    return 0;
}
