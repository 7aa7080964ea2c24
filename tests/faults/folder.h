// What the fault scenarios look at in a folder: the names it holds, so that
// a temporary file left behind shows.
#pragma once

#include <dirent.h>

#include <set>
#include <string>

namespace faults {

// The names in folder but those of skip, one a line, sorted.
inline std::string listing(const std::string &folder, const std::string &skip = "") {
    std::set<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) names.insert(e->d_name);
        closedir(d);
    }
    std::string out;
    for (const auto &n : names)
        if (n != "." && n != ".." && n != skip) out += n + "\n";
    return out;
}

}  // namespace faults
