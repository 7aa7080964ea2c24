// The installed handset tree, for the host build and the handset (armel)
// build alike: the file list of the handset's file system, ELF files of the
// right word size and machine, libraries found by their SONAMEs with nothing
// but the image and the base system beneath it, public headers that compile
// alone as C and declare every exported name, and a C program that builds
// with pkg-config alone and runs against the installed libraries.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "testbed/lib/testbed.h"
#include "tests/install/installed_tree.h"
#include "tests/support/dynamic_symbols.h"

namespace fs = std::filesystem;
using namespace installtest;

namespace {

// What the handset's file system holds of ours. A directory ends in "/", a
// link shows its target; headers are checked apart (see kHeader).
const std::vector<std::string> kRuntime = {
    "etc/",
    "etc/dhcpc/",
    "sbin/",
    "sbin/fetchd",
    "sbin/linkd",
    "sbin/tftp",
    "usr/",
    "usr/lib/",
    "usr/lib/lib4619.so.1 -> lib4619.so.1.0.0",
    "usr/lib/lib4619.so.1.0.0",
    "usr/lib/libcertstore.so.1 -> libcertstore.so.1.0.0",
    "usr/lib/libcertstore.so.1.0.0",
    "usr/lib/libcrypto.so.3",
    "usr/tmp/",
};
const std::vector<std::string> kDevelopment = {
    "usr/include/",
    "usr/lib/lib4619.so -> lib4619.so.1",
    "usr/lib/libcertstore.so -> libcertstore.so.1",
    "usr/lib/libfetchd_requester.a",
    "usr/lib/pkgconfig/",
    "usr/lib/pkgconfig/fetchd-requester.pc",
    "usr/lib/pkgconfig/lib4619.pc",
    "usr/lib/pkgconfig/libcertstore.pc",
};
// The public headers keep the tree's folders.
const std::regex kHeader(R"(usr/include/(lib4619/[a-z]+|libcertstore|fetchd/requester)/\w+\.h)");

const std::vector<std::string> kPrograms = {
    "sbin/fetchd",
    "sbin/linkd",
    "sbin/tftp",
};
// Shared libraries and their SONAMEs.
const std::vector<std::pair<std::string, std::string>> kLibraries = {
    {"usr/lib/lib4619.so.1.0.0", "lib4619.so.1"},
    {"usr/lib/libcertstore.so.1.0.0", "libcertstore.so.1"},
    {"usr/lib/libcrypto.so.3", "libcrypto.so.3"},
};

// The names of the requester routine the archive carries.
const std::vector<std::string> kRequesterNames = {
    "GetFileUsingTFTP", "GetFileUsingTFTPWithPriority", "fetchStatusText"};

std::string shown(const Entry &e) {
    if (e.kind == Entry::kDir) return e.path + "/";
    if (e.kind == Entry::kLink) return e.path + " -> " + e.link;
    return e.path;
}

// The entries other than headers and the folders beneath usr/include.
std::vector<std::string> layout(const std::vector<Entry> &entries) {
    std::vector<std::string> out;
    for (const auto &e : entries)
        if (e.path.rfind("usr/include/", 0) != 0) out.push_back(shown(e));
    return out;
}

std::vector<std::string> headers(const Installed &tree) {
    std::vector<std::string> out;
    for (const auto &e : tree.entries())
        if (e.kind == Entry::kFile && e.path.rfind("usr/include/", 0) == 0)
            out.push_back(e.path.substr(strlen("usr/include/")));
    return out;
}

std::vector<std::string> elf_files(const Installed &tree) {
    std::vector<std::string> out;
    for (const auto &e : tree.entries())
        if (e.kind == Entry::kFile && is_elf_or_archive(tree.path(e.path))) out.push_back(e.path);
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A C compile of the tree's target against the installed root; "" when it
// went through, else what the compiler said.
std::string compile(const Installed &tree, std::vector<std::string> args,
                    std::string_view input = {}) {
    args.insert(args.begin(), tree.target().cc);
    testbed::CommandResult r = testbed::run_command(args, input);
    return r.status == 0 ? "" : r.err + r.out;
}

// The fetch daemon's end of one exchange: receives the first request on
// "/var/tmp/fetchdSock" and answers it, changed in place, with a status.
class FetchDaemonEnd {
  public:
    explicit FetchDaemonEnd(int32_t status) {
        mkdir("/usr/tmp", 01777);  // the requesters' folder, as the image has it
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, "/var/tmp/fetchdSock");
        unlink(addr.sun_path);
        bound_ = bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        thread_ = std::thread([this, status] { serve(status); });
    }
    ~FetchDaemonEnd() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
        unlink("/var/tmp/fetchdSock");
    }
    bool bound() const { return bound_; }
    // The request as it arrived (after the exchange: join first).
    std::string request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

  private:
    void serve(int32_t status) {
        pollfd p{fd_, POLLIN, 0};
        if (!bound_ || poll(&p, 1, 30000) != 1) return;
        char buf[1024];
        sockaddr_un from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n <= 0) return;
        request_.assign(buf, static_cast<size_t>(n));
        if (request_.size() < 12) return;
        std::string reply = request_;
        memcpy(reply.data() + 8, &status, sizeof status);
        sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
    }

    int fd_ = -1;
    bool bound_ = false;
    std::string request_;
    std::thread thread_;
};

int32_t i32_at(const std::string &bytes, size_t offset) {
    int32_t v = 0;
    if (offset + sizeof v <= bytes.size()) memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

std::string text_at(const std::string &bytes, size_t offset, size_t width) {
    if (offset >= bytes.size()) return "";
    std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

class InstalledTree : public ::testing::TestWithParam<const Target *> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testbed::in_sandbox());
        const Target &t = *GetParam();
        if (!built(t)) {
            // scripts/test builds the handset tree first and insists on it.
            if (getenv("INSTALL_TEST_NEEDS_ARMEL"))
                FAIL() << "no " << t.name << " build at " << t.build;
            GTEST_SKIP() << "no " << t.name << " build at " << t.build
                         << ": cmake --preset armel && cmake --build --preset armel";
        }
        ASSERT_EQ(whole(t).failure(), "") << "cmake --install " << t.build;
    }
    const Target &target() const { return *GetParam(); }
    const Installed &tree() const { return whole(target()); }
};

TEST_P(InstalledTree, FileListIsTheHandsetsFileSystem) {
    EXPECT_EQ(layout(tree().entries()), sorted(concat(kRuntime, kDevelopment)));
    for (const auto &e : tree().entries()) {
        if (e.path.rfind("usr/include/", 0) != 0 || e.kind == Entry::kDir) continue;
        EXPECT_TRUE(e.kind == Entry::kFile && std::regex_match(e.path, kHeader))
            << "not a public header's place: " << shown(e);
    }
    EXPECT_FALSE(headers(tree()).empty());

    std::map<std::string, unsigned> modes;
    for (const auto &e : tree().entries()) modes[e.path] = e.mode;
    for (const auto &program : kPrograms) EXPECT_EQ(modes[program] & 0111, 0111u) << program;
    // Any process may ask for a file; none may remove another's socket.
    EXPECT_EQ(modes["usr/tmp"], 01777u);
}

TEST_P(InstalledTree, RuntimeComponentIsWhatTheFlashCarries) {
    const Installed &flash = runtime(target());
    ASSERT_EQ(flash.failure(), "");
    EXPECT_EQ(layout(flash.entries()), sorted(kRuntime));
    EXPECT_TRUE(headers(flash).empty());
}

TEST_P(InstalledTree, EveryBinaryIsBuiltForTheTarget) {
    std::vector<std::string> want = kPrograms;
    for (const auto &[file, soname] : kLibraries) want.push_back(file);
    want.push_back("usr/lib/libfetchd_requester.a");
    EXPECT_EQ(elf_files(tree()), sorted(want));

    for (const auto &file : elf_files(tree())) {
        SCOPED_TRACE(file);
        std::string out = readelf("-h", tree().path(file));
        std::vector<std::string> classes = header_field(out, "Class");
        ASSERT_FALSE(classes.empty()) << out;
        for (const auto &c : classes) EXPECT_EQ(c, target().elf_class);
        for (const auto &m : header_field(out, "Machine")) EXPECT_EQ(m, target().machine);
        std::vector<std::string> words = target().flags;
        if (!file.ends_with(".a"))
            words.insert(words.end(), target().linked_flags.begin(), target().linked_flags.end());
        for (const auto &f : header_field(out, "Flags"))
            for (const auto &word : words) EXPECT_NE(f.find(word), std::string::npos) << f;
    }
}

TEST_P(InstalledTree, LibrariesGoByTheirSonamesAndNoBuildPathIsLeft) {
    for (const auto &[file, soname] : kLibraries) {
        SCOPED_TRACE(file);
        EXPECT_EQ(dynamic(tree().path(file), "SONAME"), std::vector<std::string>{soname});
        EXPECT_EQ(fs::canonical(tree().path("usr/lib/" + soname)),
                  fs::canonical(tree().path(file)));
    }
    std::vector<std::string> users = kPrograms;
    users.push_back("usr/lib/libcertstore.so.1.0.0");
    for (const auto &file : users) {
        std::vector<std::string> needed = dynamic(tree().path(file), "NEEDED");
        EXPECT_NE(std::find(needed.begin(), needed.end(), "lib4619.so.1"), needed.end()) << file;
    }
    // A search path of the build machine (the build tree, the armel OpenSSL
    // in /opt) means nothing on the handset and would hide what is missing.
    for (const auto &file : elf_files(tree())) {
        if (file.ends_with(".a")) continue;
        EXPECT_EQ(dynamic(tree().path(file), "RUNPATH"), std::vector<std::string>{}) << file;
        EXPECT_EQ(dynamic(tree().path(file), "RPATH"), std::vector<std::string>{}) << file;
    }
}

TEST_P(InstalledTree, EverythingLoadsFromTheImageAndTheBaseSystem) {
    for (const auto &file : elf_files(tree())) {
        if (file.ends_with(".a")) continue;
        SCOPED_TRACE(file);
        std::map<std::string, std::string> found = tree().loads(file);
        EXPECT_FALSE(found.empty());
        for (const auto &[name, where] : found) {
            ASSERT_NE(where, "") << name << " not found";
            if (fs::exists(tree().path("usr/lib/" + name)))
                EXPECT_EQ(where, tree().path("usr/lib/" + name)) << name;
            else
                EXPECT_TRUE(fs::exists(target().base + where))
                    << name << " from " << where << ", not the base system";
        }
    }
}

// C is what the headers promise; a handset process in C++ includes the same
// files, so nothing they include may stay behind in the tree either.
TEST_P(InstalledTree, EveryHeaderCompilesAloneAsCAndAsCxx) {
    std::vector<std::string> cflags =
        tree().pkg_config({"--cflags", "lib4619", "libcertstore", "fetchd-requester"});
    struct Language {
        std::string compiler;
        std::vector<std::string> options;
    };
    const Language languages[] = {
        {target().cc, {"-std=c11", "-pedantic-errors", "-Wstrict-prototypes", "-x", "c"}},
        {target().cxx, {"-std=c++20", "-x", "c++"}},
    };
    for (const auto &language : languages) {
        std::vector<std::string> args{language.compiler, "-Wall", "-Wextra", "-Werror",
                                      "-fsyntax-only"};
        args.insert(args.end(), cflags.begin(), cflags.end());
        args.insert(args.end(), language.options.begin(), language.options.end());
        args.push_back("-");
        for (const auto &header : headers(tree())) {
            // The declaration after it keeps a header of macros only from
            // being an empty translation unit.
            std::string unit = "#include \"" + header + "\"\ntypedef int header_alone;\n";
            testbed::CommandResult r = testbed::run_command(args, unit);
            EXPECT_EQ(r.status, 0) << language.compiler << " " << header << ":\n" << r.err;
        }
    }
}

TEST_P(InstalledTree, EveryExportedNameIsDeclaredAndDefined) {
    std::string unit;
    for (const auto &header : headers(tree())) unit += "#include \"" + header + "\"\n";
    unit += "int main(void) {\n    const void *volatile p;\n";
    std::set<std::string> names = exports::listed(LIB4619_EXPORTS);
    names.merge(exports::listed(CERTSTORE_EXPORTS));
    names.insert(kRequesterNames.begin(), kRequesterNames.end());
    for (const auto &name : names) unit += "    p = (const void *)&" + name + ";\n";
    unit += "    (void)p;\n    return 0;\n}\n";

    testbed::TempDir scratch;
    std::vector<std::string> args{"-std=gnu11", "-Wall", "-Werror", "-x", "c",
                                  "-",          "-x",    "none",    "-o", scratch.file("exports")};
    std::vector<std::string> flags =
        tree().pkg_config({"--cflags", "--libs", "lib4619", "libcertstore", "fetchd-requester"});
    args.insert(args.end(), flags.begin(), flags.end());
    EXPECT_EQ(compile(tree(), args, unit), "");
}

TEST_P(InstalledTree, ProgramBuiltWithPkgConfigAloneRunsAgainstTheImage) {
    testbed::TempDir scratch;
    std::string program = scratch.file("handset-program");
    std::vector<std::string> args{"-std=c11",     "-Wall", "-Wextra", "-Werror",
                                  PROGRAM_SOURCE, "-o",    program};
    std::vector<std::string> flags =
        tree().pkg_config({"--cflags", "--libs", "lib4619", "libcertstore", "fetchd-requester"});
    args.insert(args.end(), flags.begin(), flags.end());
    ASSERT_EQ(compile(tree(), args), "");

    FetchDaemonEnd daemon(18);
    ASSERT_TRUE(daemon.bound());
    testbed::CommandResult r =
        testbed::run_command(tree().on_handset({program, "phone.cfg", "/tmp/phone.cfg"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "utility block: 4619\n"
              "secret: 16 bytes sealed, opened \"handset secret\"\n"
              "requester: 0, status 18\n"
              "status text: None of our TFTP servers were found in the CTL list\n"
              "lib4619: " +
                  tree().path("usr/lib/lib4619.so.1") +
                  "\n"
                  "libcertstore: " +
                  tree().path("usr/lib/libcertstore.so.1") + "\n");

    // The request as the program's ABI laid it out, read at the record's
    // offsets on this side.
    std::string request = daemon.request();
    ASSERT_EQ(request.size(), 552u);
    EXPECT_EQ(i32_at(request, 0), 1);   // TC_REQUEST
    EXPECT_EQ(i32_at(request, 4), 1);   // a reply wanted
    EXPECT_EQ(i32_at(request, 8), 0);   // status
    EXPECT_EQ(i32_at(request, 12), 0);  // no load server
    EXPECT_EQ(i32_at(request, 16), 1);  // signed
    EXPECT_EQ(i32_at(request, 20), 5);  // priority
    EXPECT_EQ(text_at(request, 40, 255), "phone.cfg");
    EXPECT_EQ(text_at(request, 295, 257), "/tmp/phone.cfg");
}

INSTANTIATE_TEST_SUITE_P(Builds, InstalledTree, ::testing::Values(&host(), &armel()),
                         [](const auto &info) { return info.param->name; });

}  // namespace
