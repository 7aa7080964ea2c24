#include "testbed/lib/midlet_installer.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"
#include "testbed/lib/testbed.h"

namespace testbed {

namespace {

constexpr const char kJournal[] = "/var/log/testbed/midlet-installer.journal";
constexpr const char kResults[] = "/var/log/testbed/midlet-installer.results";

}  // namespace

MidletInstaller::MidletInstaller() {
    // symlink refuses a name that exists, so a leftover goes first.
    unlink(kPath);
    std::string standin = program("automidletinstall-standin");
    if (symlink(standin.c_str(), kPath) != 0)
        throw std::runtime_error(std::string("cannot put the installer stand-in at ") + kPath);
    unlink(kJournal);
    write_file(kResults, "");
}

MidletInstaller::~MidletInstaller() {
    unlink(kPath);
    unlink(kResults);
}

void MidletInstaller::set_status(std::string_view option, int status) {
    std::string content = file_exists(kResults) ? read_file(kResults) : "";
    // Earlier lines stay: setting "-i" to 1 and then to 0 leaves "-i 1" followed by "-i 0".
    content += std::string(option) + " " + std::to_string(status) + "\n";
    // Replaced in one rename, so a starting installer never reads half a file.
    std::string tmp = std::string(kResults) + ".new";
    write_file(tmp, content);
    rename(tmp.c_str(), kResults);
}

std::vector<MidletInstaller::Run> MidletInstaller::runs() const {
    std::vector<Run> out;
    if (!file_exists(kJournal)) return out;
    std::istringstream lines(read_file(kJournal));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "run") continue;
        Run r;
        while (words >> word) {
            // Hex keeps an argument with spaces in one word: "run pid=12 ppid=7 arg=2d69" gives
            // pid 12, parent 7 and the argument "-i".
            if (word.rfind("pid=", 0) == 0) r.pid = std::stoi(word.substr(4));
            else if (word.rfind("ppid=", 0) == 0) r.parent = std::stoi(word.substr(5));
            else if (word.rfind("arg=", 0) == 0) r.args.push_back(text::unhex(word.substr(4)));
        }
        out.push_back(std::move(r));
    }
    return out;
}

void MidletInstaller::clear_runs() { unlink(kJournal); }

}  // namespace testbed
