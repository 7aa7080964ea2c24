/*
 * Installs a finished build beneath a root folder with `cmake --install` and answers questions
 * about the result by running outside tools and parsing what they print. A tree snapshots its
 * entries on construction; whole() and runtime() then keep one tree per target name, so a process
 * installs each variant once and its tests share it. The targets' descriptions steer the rest:
 * base locates the dynamic loader, emulator decides how programs are started. A failed install is
 * kept as text for the caller to check, while a failing readelf, pkg-config or loader run throws.
 */
#include "tests/install/installed_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace installtest {

namespace {

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Once a first non-blank is found, a last one exists too, so the length cannot go wrong.
std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

// The dynamic loader the image's programs ask for ("[Requesting program
// interpreter: /lib/ld-linux.so.3]"), as this machine finds it.
std::string loader(const Installed &image) {
    std::string out = readelf("-l", image.path("sbin/fetchd"));
    const std::string marker = "interpreter: ";
    size_t at = out.find(marker);
    if (at == std::string::npos) throw std::runtime_error("sbin/fetchd names no interpreter");
    at += marker.size();
    // With armel's base, "/lib/ld-linux.so.3" becomes "/usr/arm-linux-gnueabi/lib/ld-linux.so.3".
    return image.target().base + out.substr(at, out.find(']', at) - at);
}

}  // namespace

// The host build's binaries are of the machine this test runs on.
const Target &host() {
    // Class and machine are read from the running test's own ELF header, once; at(0) throws if
    // readelf printed no such field.
    static const Target t = [] {
        std::string self = readelf("-h", fs::read_symlink("/proc/self/exe"));
        return Target{.name = "host",
                      .build = HOST_BUILD,
                      .cc = HOST_CC,
                      .cxx = HOST_CXX,
                      .wlan = HOST_WLAN,
                      .elf_class = header_field(self, "Class").at(0),
                      .machine = header_field(self, "Machine").at(0)};
    }();
    return t;
}

// The handset: 32-bit ARM, soft-float EABI; its base system is the cross
// toolchain's C library and compiler runtime.
const Target &armel() {
    // base and the emulator's -L name the same folder and must change together: one finds the
    // loader from this side, the other resolves the absolute paths an emulated program opens.
    // linked_flags stands apart because the tests do not expect it of an archive's objects.
    static const Target t{.name = "armel",
                          .build = ARMEL_BUILD,
                          .cc = "arm-linux-gnueabi-gcc",
                          .cxx = "arm-linux-gnueabi-g++",
                          .wlan = ARMEL_BUILD "/platform/wlan/libwlan.so",
                          .elf_class = "ELF32",
                          .machine = "ARM",
                          .flags = {"Version5 EABI"},
                          .linked_flags = {"soft-float ABI"},
                          .base = "/usr/arm-linux-gnueabi",
                          .emulator = {"qemu-arm", "-L", "/usr/arm-linux-gnueabi"}};
    return t;
}

bool built(const Target &t) {
    // Configuring alone writes cmake_install.cmake; the wlan library must exist as well because
    // add_platform() copies it.
    return fs::exists(t.build + "/cmake_install.cmake") && fs::exists(t.wlan);
}

std::vector<Entry> list(const std::string &root) {
    std::vector<Entry> out;
    for (const auto &it : fs::recursive_directory_iterator(root)) {
        Entry e;
        e.path = it.path().lexically_relative(root).string();
        // Taken without following links, so a link is listed as itself even when its target is a
        // folder or absent.
        fs::file_status st = it.symlink_status();
        // The mask keeps the sticky and set-id bits, as in 01777 for usr/tmp.
        e.mode = static_cast<unsigned>(st.permissions()) & 07777;
        if (fs::is_symlink(st)) {
            e.kind = Entry::kLink;
            e.link = fs::read_symlink(it.path()).string();
        } else if (fs::is_directory(st)) {
            e.kind = Entry::kDir;
        }
        out.push_back(e);
    }
    // Directory iteration has no set order; sorting lets callers compare whole lists.
    std::sort(out.begin(), out.end(),
              [](const Entry &a, const Entry &b) { return a.path < b.path; });
    return out;
}

Installed::Installed(const Target &t, const std::string &component) : target_(&t) {
    std::vector<std::string> argv{"env", "DESTDIR=" + root(), "cmake", "--install", t.build};
    if (!component.empty()) argv.insert(argv.end(), {"--component", component});
    testbed::CommandResult r = testbed::run_command(argv);
    if (r.status != 0) failure_ = r.out + r.err;
    // Listed before whole() calls add_platform(), so libwlan.so is on disk for the loader but
    // never among the entries.
    entries_ = list(root());
}

void Installed::add_platform() const {
    fs::copy_file(target_->wlan, path("usr/lib/libwlan.so"), fs::copy_options::overwrite_existing);
}

std::vector<std::string> Installed::pkg_config(const std::vector<std::string> &args) const {
    // PKG_CONFIG_LIBDIR replaces the default search path, so the build machine's own .pc files
    // cannot stand in for one the tree lacks. The sysroot is put before the include and library
    // folders in the output.
    std::vector<std::string> argv{"env", "PKG_CONFIG_SYSROOT_DIR=" + root(),
                                  "PKG_CONFIG_LIBDIR=" + path("usr/lib/pkgconfig"), "pkg-config"};
    argv.insert(argv.end(), args.begin(), args.end());
    testbed::CommandResult r = testbed::run_command(argv);
    if (r.status != 0) throw std::runtime_error("pkg-config failed: " + r.err);
    return words(r.out);
}

std::vector<std::string> Installed::on_handset(const std::vector<std::string> &argv) const {
    std::string search = "LD_LIBRARY_PATH=" + path("usr/lib");
    std::vector<std::string> out;
    if (target_->emulator.empty()) {
        out = {"env", search};
    } else {
        out = target_->emulator;
        // qemu's -E sets the variable for the emulated program only; through env, qemu itself
        // would search the target's libraries too.
        out.insert(out.end(), {"-E", search});
    }
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

std::map<std::string, std::string> Installed::loads(const std::string &relative) const {
    // Asking the loader itself, through on_handset(), lets a foreign target's libraries be
    // resolved by its own rules.
    testbed::CommandResult r =
        testbed::run_command(on_handset({loader(*this), "--list", path(relative)}));
    if (r.status != 0)
        throw std::runtime_error("cannot list what " + relative + " loads: " + r.err);
    // "\tlib4619.so.1 => /ROOT/usr/lib/lib4619.so.1 (0x...)", or "=> not found".
    std::map<std::string, std::string> found;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) continue;
        std::string name = trim(line.substr(0, arrow));
        if (name.empty() || name[0] == '/') continue;  // the loader itself
        // Skips the four characters of " => " and cuts the load address. A missing library stays
        // in the map with an empty path, which sets it apart from one that is not needed.
        std::string where = line.substr(arrow + 4);
        where = where.rfind("not found", 0) == 0 ? "" : where.substr(0, where.find(" ("));
        found[name] = where;
    }
    return found;
}

const Installed &whole(const Target &t) {
    static std::map<std::string, std::unique_ptr<Installed>> trees;
    // The map holds pointers, so returned references stay valid as trees are added. A failed
    // install is cached too and not tried again.
    auto &slot = trees[t.name];
    if (!slot) {
        slot = std::make_unique<Installed>(t);
        if (slot->failure().empty()) slot->add_platform();
    }
    return *slot;
}

const Installed &runtime(const Target &t) {
    static std::map<std::string, std::unique_ptr<Installed>> trees;
    auto &slot = trees[t.name];
    // Kept apart from whole()'s trees and without the platform library, so it holds just what the
    // component installs.
    if (!slot) slot = std::make_unique<Installed>(t, "runtime");
    return *slot;
}

std::string readelf(const std::string &option, const std::string &file) {
    // -W keeps long entries on one line, which the line-by-line parsers rely on.
    testbed::CommandResult r = testbed::run_command({"readelf", "-W", option, file});
    if (r.status != 0) throw std::runtime_error("readelf " + option + " " + file + ": " + r.err);
    return r.out;
}

std::vector<std::string> header_field(const std::string &readelf_h, const std::string &field) {
    std::vector<std::string> values;
    // An archive prints one header per member, hence several values. The field name goes into the
    // pattern unescaped.
    std::regex line("^  " + field + R"(:\s+(.*)$)", std::regex::multiline);
    for (std::sregex_iterator it(readelf_h.begin(), readelf_h.end(), line), end; it != end; ++it)
        values.push_back((*it)[1]);
    return values;
}

std::vector<std::string> dynamic(const std::string &file, const std::string &tag) {
    // " 0x0000000e (SONAME)   Library soname: [lib4619.so.1]"
    std::vector<std::string> values;
    std::istringstream in(readelf("-d", file));
    std::string line;
    while (std::getline(in, line)) {
        // The parentheses tie the match to the tag column. An absent tag gives an empty list,
        // which is how the tests show there is no RUNPATH.
        if (line.find("(" + tag + ")") == std::string::npos) continue;
        size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close > open)
            values.push_back(line.substr(open + 1, close - open - 1));
    }
    return values;
}

bool is_elf_or_archive(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    char magic[8] = {};
    in.read(magic, sizeof magic);
    // The buffer starts zeroed, so an unreadable or very short file matches neither magic. "ELF"
    // is a separate literal because its E would otherwise be read as a further hex digit of \x7f.
    return std::string(magic, 4) ==
               "\x7f"
               "ELF" ||
           std::string(magic, 8) == "!<arch>\n";
}

}  // namespace installtest
