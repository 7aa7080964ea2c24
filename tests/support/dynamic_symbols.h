// A shared library's interface as its exports tests see it: the names its
// dynamic symbol table defines, its dynamic section, and the list of names
// it must export.
#pragma once

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace exports {

inline std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The names the library's dynamic symbol table defines.
inline std::set<std::string> defined(const std::string &library) {
    std::set<std::string> names;
    std::string out = run("nm -D --defined-only '" + library + "'");
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        if (nl == std::string::npos) nl = out.size();
        std::string line = out.substr(pos, nl - pos);
        pos = nl + 1;
        // "address type name"; version nodes (type A) are not symbols.
        size_t sp = line.rfind(' ');
        if (sp == std::string::npos || sp < 2) continue;
        char type = line[sp - 1];
        if (type == 'A') continue;
        names.insert(line.substr(sp + 1));
    }
    return names;
}

// The names of a list file: one a line, '#' comments and blank lines skipped.
inline std::set<std::string> listed(const std::string &path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        names.insert(line);
    }
    return names;
}

// objdump's view of the library's dynamic section (SONAME, NEEDED, ...).
inline std::string dynamic_section(const std::string &library) {
    return run("objdump -p '" + library + "'");
}

}  // namespace exports
