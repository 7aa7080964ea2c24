// A build tree installed as the handset's file system into a temporary root,
// and what the install tests need around it: the tree's target (word size,
// machine, compiler, the base system beneath the image), the file list as
// installed, and running the tree's programs here with the image's
// libraries.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testbed/lib/openssl_cli.h"

namespace installtest {

// What a build tree builds for.
struct Target {
    std::string name;   // "host", "armel"
    std::string build;  // the build tree
    std::string cc;     // its C compiler
    std::string cxx;    // its C++ compiler
    // The platform's wireless driver library as that tree builds its
    // stand-in: part of the image, but not of what we install.
    std::string wlan;
    // readelf's words for the tree's ELF files: "Class:", "Machine:", and
    // what "Flags:" must name, in every object and in linked files (programs
    // and shared libraries: the linker records the float ABI).
    std::string elf_class, machine;
    std::vector<std::string> flags, linked_flags;
    // The base system beneath the image (C library, compiler runtime): ""
    // for this machine's, else the root it is found under.
    std::string base;
    // Runs the target's programs on this machine: nothing for the host,
    // else the emulator and its options, before the program.
    std::vector<std::string> emulator;
};

const Target &host();
const Target &armel();
// Whether the tree has been built; the armel tree is built by its own preset.
bool built(const Target &t);

// One entry of an installed root, its path relative to the root.
struct Entry {
    enum Kind { kFile, kDir, kLink } kind = kFile;
    std::string path;
    std::string link;   // a link's target, as written
    unsigned mode = 0;  // permission bits (with sticky and set-id)
};
// Everything under root, sorted by path.
std::vector<Entry> list(const std::string &root);

// A tree installed (all of it, or one component) into a root of its own.
class Installed {
  public:
    Installed(const Target &t, const std::string &component = "");
    const Target &target() const { return *target_; }
    const std::string &root() const { return dir_.path(); }
    std::string path(const std::string &relative) const { return root() + "/" + relative; }
    // The file list as installed, before anything else was put there.
    const std::vector<Entry> &entries() const { return entries_; }
    // What cmake --install said when it failed ("" when it worked).
    const std::string &failure() const { return failure_; }

    // Adds the platform's wireless driver library to the library folder, as
    // the firmware image has it beside ours.
    void add_platform() const;
    // pkg-config run against this root as the sysroot, its words.
    std::vector<std::string> pkg_config(const std::vector<std::string> &args) const;
    // argv as a program of the image runs it: with the image's library
    // folder searched first, emulated where the target is not this machine.
    std::vector<std::string> on_handset(const std::vector<std::string> &argv) const;
    // The dynamic loader's list of what the ELF file at relative loads, as
    // {name, path found}; "" for a library it did not find.
    std::map<std::string, std::string> loads(const std::string &relative) const;

  private:
    const Target *target_;
    testbed::TempDir dir_;
    std::vector<Entry> entries_;
    std::string failure_;
};

// The tree installed whole (once per test program), and its runtime
// component alone.
const Installed &whole(const Target &t);
const Installed &runtime(const Target &t);

// readelf's lines for a file (for an archive, for each of its members).
std::string readelf(const std::string &option, const std::string &file);
// readelf -h's value of a field ("Class"), for each ELF file it describes.
std::vector<std::string> header_field(const std::string &readelf_h, const std::string &field);
// The values of every "(TAG)" line of readelf -d: NEEDED, SONAME, RUNPATH, ...
std::vector<std::string> dynamic(const std::string &file, const std::string &tag);
// Whether the file is an ELF file or an archive of them.
bool is_elf_or_archive(const std::string &file);

}  // namespace installtest
