/*
 * Sets the scene around the fetch daemon and talks to it over Unix datagram sockets. SetUp
 * prepares the store, the transfer program's link and a scratch folder before a test starts a
 * Daemon. A request is then built as a zeroed Record, sent from a Requester's own bound socket,
 * and the answer read back as a Record. Log checks count from the mark SetUp took, while the two
 * scripted servers are shared by the whole process.
 */
#include "tests/fetchd/fetchd_test.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "testbed/common/journal_text.h"
#include "testbed/common/tftp_content.h"
#include "tests/lib4619/config/standin.h"

namespace fetchdtest {

namespace {

// Counts from 1 within the process, so that together with the pid it gives each Requester a path
// of its own.
int serial() {
    static int n = 0;
    return ++n;
}

// Copies the value in host byte order and doesn't check the offset: the four bytes must lie inside
// the string.
void put_u32(std::string &bytes, size_t offset, uint32_t value) {
    memcpy(bytes.data() + offset, &value, sizeof value);
}

uint32_t address(const std::string &dotted) {
    if (dotted.empty()) return 0;
    in_addr a{};
    if (inet_aton(dotted.c_str(), &a) == 0) throw std::runtime_error("bad address " + dotted);
    return a.s_addr;
}

// Puts the built transfer program where the daemon starts it.
void install_tftp() {
    // symlink() fails when the path exists, so the link of an earlier test has to go first.
    unlink(kTftp);
    if (symlink(TFTP_BUILT_PROGRAM, kTftp) != 0)
        throw std::runtime_error(std::string("cannot put tftp at ") + kTftp);
}

}  // namespace

Record &Record::i32(size_t offset, int32_t value) {
    memcpy(bytes.data() + offset, &value, sizeof value);
    return *this;
}

// Unchecked, so the value must fit its field: srcFile has 255 bytes (40 to 294) before dstFile
// begins.
Record &Record::text(size_t offset, const std::string &value) {
    memcpy(bytes.data() + offset, value.data(), value.size());
    return *this;
}

int32_t Record::i32(size_t offset) const {
    int32_t v = 0;
    // A field that isn't wholly inside the bytes reads as 0, so a short reply can be examined
    // without reading past its end.
    if (offset + sizeof v <= bytes.size()) memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

std::string Record::text(size_t offset, size_t width) const {
    if (offset >= bytes.size()) return "";
    std::string field = bytes.substr(offset, width);
    // Without a NUL, find() gives npos and the whole width is kept.
    return field.substr(0, field.find('\0'));
}

Record file_request(const std::string &src, const std::string &dst, int wantReply, int secure,
                    int useLoadServer, int priority) {
    Record r;
    r.i32(at::type, 1)
        .i32(at::wantReply, wantReply)
        .i32(at::useLoadServer, useLoadServer)
        .i32(at::secure, secure)
        .i32(at::priority, priority)
        .text(at::srcFile, src)
        .text(at::dstFile, dst);
    return r;
}

Record server_request(int index, int wantReply) {
    Record r;
    // The index sits at offset 12, the same place that holds useLoadServer in a type 1 request.
    r.i32(at::type, 2).i32(at::wantReply, wantReply).i32(at::serverIndex, index);
    return r;
}

Requester::Requester() {
    path_ = "/tmp/fetchd-requester." + std::to_string(getpid()) + "." + std::to_string(serial());
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path_.c_str(), path_.size());
    // bind() refuses a path that already exists, even one whose socket is long closed.
    unlink(path_.c_str());
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot bind " + path_);
}

Requester::~Requester() {
    close(fd_);
    unlink(path_.c_str());
}

bool Requester::send(const std::string &bytes) const {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The array's size includes its closing NUL.
    memcpy(addr.sun_path, kSocket, sizeof kSocket);
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&addr),
                  sizeof addr) == static_cast<ssize_t>(bytes.size());
}

// A time-out and a failed call both give nullopt, but an empty datagram gives an empty string.
// Anything beyond 2048 bytes is cut off.
std::optional<std::string> Requester::receive(testbed::Duration timeout) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::string buf(2048, '\0');
    ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::optional<Record> Requester::reply(testbed::Duration timeout) const {
    auto bytes = receive(timeout);
    if (!bytes) return std::nullopt;
    Record r;
    // Replaces the 552 zeros, so the record is exactly as long as the datagram that came.
    r.bytes = *bytes;
    return r;
}

std::string daemon_program() {
    return FETCHD_BUILT_PROGRAM;
}

Daemon::Daemon() {
    // Taken before the start, or a quick daemon's message could fall ahead of the mark and be
    // missed.
    size_t mark = testbed::Syslog::mark();
    child_ = testbed::Child::spawn({daemon_program()});
    bool up = testbed::wait_until([&] {
        for (const auto &e : testbed::Syslog::matching(mark, "successfully came up"))
            if (e.pid == child_.pid()) return true;
        // A daemon that died ends the wait at once; the check below then tells that apart from
        // having come up.
        return !child_.running();
    });
    if (!up || !child_.running()) throw std::runtime_error("fetchd did not come up");
}

void Daemon::hold() {
    child_.signal(SIGSTOP);
    // The state is the field after the command's closing parenthesis.
    std::string stat_path = "/proc/" + std::to_string(child_.pid()) + "/stat";
    // The signal takes effect some time after kill() returns, hence the wait. The last ')' is
    // sought because the command name may hold parentheses itself: in "12 (a) b) T 1" the state is
    // two characters after it.
    bool stopped = testbed::wait_until([&] {
        std::string stat = testbed::read_file(stat_path);
        size_t paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T';
    });
    if (!stopped) throw std::runtime_error("fetchd did not stop");
}

void write_record(const NetRecord &r) {
    // 364 bytes end just after the second name, 300 + 64. A name of 64 characters or more fills
    // its field and leaves no NUL.
    std::string bytes(364, '\0');
    put_u32(bytes, 4, r.statusBits);
    put_u32(bytes, 52, address(r.further1));
    put_u32(bytes, 56, address(r.further2));
    put_u32(bytes, 60, address(r.other));
    put_u32(bytes, 64, address(r.tftp1));
    put_u32(bytes, 68, address(r.tftp2));
    memcpy(bytes.data() + 236, r.name1.data(), std::min<size_t>(r.name1.size(), 64));
    memcpy(bytes.data() + 300, r.name2.data(), std::min<size_t>(r.name2.size(), 64));
    mkdir("/etc/dhcpc", 0755);
    testbed::write_file("/etc/dhcpc/tiwlan0.cfg", bytes);
}

void remove_record() {
    unlink("/etc/dhcpc/tiwlan0.cfg");
}

// Built on the first call and kept until the process ends, so its records carry over from one test
// to the next.
testbed::TftpPeer &server_a() {
    static std::unique_ptr<testbed::TftpPeer> p;
    if (!p) p = std::make_unique<testbed::TftpPeer>(kServerA);
    return *p;
}

testbed::TftpPeer &server_b() {
    static std::unique_ptr<testbed::TftpPeer> p;
    if (!p) p = std::make_unique<testbed::TftpPeer>(kServerB);
    return *p;
}

std::vector<testbed::TftpPeerRecord> sessions(const testbed::TftpPeer &peer,
                                              const std::string &file) {
    std::vector<testbed::TftpPeerRecord> out;
    // The journal holds file names in hex, so the wanted name is encoded before comparing.
    for (auto &r : peer.records("session"))
        if (r.get("file") == testbed::text::hex(file)) out.push_back(r);
    return out;
}

// A derived fixture calls this before its own steps. Folders that exist already are kept with what
// they hold, as mkdir's result is ignored.
void FetchdTest::SetUp() {
    auto &store = cfgtest::standin();
    store.clear();
    store.load(cfgtest::handset_fixture());
    store.set("syslog 4 u16 7");  // module 1 ("tftpd"): everything
    install_tftp();
    mkdir("/var/run", 0755);
    mkdir("/usr/tmp", 01777);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names, which would ask for nested folders:
    // "A/B.C/0" becomes "A_B.C_0".
    for (char &c : name)
        if (c == '/') c = '_';
    mkdir("/tmp/fetchd-test", 0755);
    dir_ = "/tmp/fetchd-test/" + name;
    mkdir(dir_.c_str(), 0755);
    log_mark_ = testbed::Syslog::mark();
}

std::vector<testbed::LogEntry> FetchdTest::logged(const std::string &needle) {
    testbed::Syslog::sync();
    return testbed::Syslog::matching(log_mark_, needle);
}

std::vector<std::string> FetchdTest::daemon_lines(pid_t pid) {
    testbed::Syslog::sync();
    std::vector<std::string> out;
    // Filtering by pid keeps apart daemons that one test ran in turn.
    for (auto &e : testbed::Syslog::since(log_mark_))
        if (e.pid == pid) out.push_back(e.text);
    return out;
}

std::string served(size_t size) {
    // Starts at offset 0, so two full blocks of 512 bytes compare equal to served(1024).
    return testbed::tftp::content(0, size);
}

}  // namespace fetchdtest
