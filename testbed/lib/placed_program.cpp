/*
 * Swaps a symbolic link in for a program and reads back what the recorder behind such a link
 * logged. PlacedProgram does the swap with renames and undoes it in its destructor.
 * RecordingProgram builds on it and shares two files with the recorder: the status file, where it
 * leaves one line per program name, and the journal, from which it parses runs. Its constructor
 * clears what both files hold under its name, so objects with different names can be used side by
 * side.
 */
#include "testbed/lib/placed_program.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"
#include "testbed/lib/testbed.h"

namespace testbed {

namespace {

constexpr const char kJournal[] = "/var/log/testbed/recorder.journal";
constexpr const char kStatus[] = "/var/log/testbed/recorder.status";

// Replaces the name's line in the status file, in one rename so that a
// starting program never reads half a file.
void write_status(const std::string &name, const std::string *line) {
    // The old content is read whole before anything is written; a file that does not exist counts
    // as empty.
    std::istringstream old(file_exists(kStatus) ? read_file(kStatus) : "");
    std::string content;
    // The space after the name makes it match as a whole word: replacing "arping" leaves a line
    // "arping6 0" alone.
    for (std::string l; std::getline(old, l);)
        if (l.rfind(name + " ", 0) != 0) content += l + "\n";
    // A null line just removes the name's entry.
    if (line) content += *line + "\n";
    std::string tmp = std::string(kStatus) + ".new";
    write_file(tmp, content);
    rename(tmp.c_str(), kStatus);
}

}  // namespace

PlacedProgram::PlacedProgram(std::string path, const std::string &target)
    : path_(std::move(path)), saved_(path_ + ".testbed-saved") {
    // file_exists uses lstat, so a dangling link at path also counts and is moved aside,
    // "/sbin/arping" to "/sbin/arping.testbed-saved".
    had_ = file_exists(path_);
    if (had_ && rename(path_.c_str(), saved_.c_str()) != 0)
        throw std::runtime_error("cannot move " + path_ + " aside");
    if (symlink(target.c_str(), path_.c_str()) != 0)
        throw std::runtime_error("cannot put " + target + " at " + path_);
}

PlacedProgram::~PlacedProgram() {
    unlink(path_.c_str());
    if (had_) rename(saved_.c_str(), path_.c_str());
}

// placed_ is declared before name_, so the link is in place before the files are touched. For
// "/sbin/arping" the name is "arping".
RecordingProgram::RecordingProgram(const std::string &path)
    : placed_(path, program("program-recorder")), name_(path.substr(path.rfind('/') + 1)) {
    write_status(name_, nullptr);
    // Runs of an earlier stand-in of the same name are not ours.
    std::istringstream old(file_exists(kJournal) ? read_file(kJournal) : "");
    std::string kept;
    // With a space on both sides the field matches whole, and the lines of other programs are
    // kept.
    for (std::string l; std::getline(old, l);)
        if (l.find(" name=" + name_ + " ") == std::string::npos) kept += l + "\n";
    write_file(kJournal, kept);
}

// This body runs before placed_ is destroyed, so the status line goes first and the original
// program returns after it.
RecordingProgram::~RecordingProgram() {
    write_status(name_, nullptr);
}

void RecordingProgram::set_status(int status) {
    std::string line = name_ + " " + std::to_string(status);
    write_status(name_, &line);
}

void RecordingProgram::hold_until(const std::string &release) {
    // A release file left from before would let the next run end at once. For "/tmp/go" the line
    // becomes "arping 0 wait /tmp/go".
    unlink(release.c_str());
    std::string line = name_ + " 0 wait " + release;
    write_status(name_, &line);
}

std::vector<RecordingProgram::Run> RecordingProgram::all_runs() {
    std::vector<Run> out;
    std::istringstream lines(file_exists(kJournal) ? read_file(kJournal) : "");
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "run") continue;
        Run r;
        while (words >> word) {
            // Gives the text after key, or null when the word does not begin with it. Matching at
            // position 0 keeps "ppid=7" from being taken for "pid=".
            auto value = [&](const char *key) -> const char * {
                size_t n = strlen(key);
                return word.compare(0, n, key) == 0 ? word.c_str() + n : nullptr;
            };
            if (const char *v = value("name="))
                r.name = v;
            else if (const char *v = value("pid="))
                r.pid = std::stoi(v);
            else if (const char *v = value("ppid="))
                r.parent = std::stoi(v);
            else if (const char *v = value("sigblk="))
                r.sigblk = v;
            else if (const char *v = value("sigign="))
                r.sigign = v;
            else if (const char *v = value("fds="))
                r.fds = v;
            else if (const char *v = value("arg="))
                r.args.push_back(text::unhex(v));
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<RecordingProgram::Run> RecordingProgram::runs() const {
    std::vector<Run> out;
    for (auto &r : all_runs())
        if (r.name == name_) out.push_back(std::move(r));
    return out;
}

}  // namespace testbed
