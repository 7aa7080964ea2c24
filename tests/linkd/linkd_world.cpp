#include "tests/linkd/linkd_world.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "lib4619/events/events.h"
#include "lib4619/gui/phrases.h"
#include "testbed/common/inetd_wire.h"
#include "testbed/lib/network.h"
#include "tests/lib4619/config/standin.h"

namespace linkdtest {

namespace {

testbed::Phrases builtin_phrases() {
    testbed::Phrases rows;
    // An entry with id 0 ends the table, so no length is needed.
    for (size_t i = 0; guiPhrases[i].id != 0; ++i)
        rows.emplace_back(guiPhrases[i].id, guiPhrases[i].text);
    return rows;
}

int run(const std::vector<std::string> &argv) {
    testbed::Child c = testbed::Child::spawn(argv);
    return c.wait(10000ms);
}

}  // namespace

testbed::CfgMgrStandin &cfgmgr() {
    return cfgtest::standin();
}

void make_interface(const std::string &ifname, const std::string &mac) {
    // An existing interface is kept as it is: its hardware address is not compared with mac.
    if (testbed::file_exists("/sys/class/net/" + ifname)) return;
    run({"/usr/sbin/ip", "link", "add", ifname, "address", mac, "type", "veth", "peer", "name",
         ifname + "-far"});
    // A veth end has carrier only while its peer is up, so the far end is raised here and ifname
    // itself is left down.
    run({"/usr/sbin/ip", "link", "set", ifname + "-far", "up"});
}

void remove_interface(const std::string &ifname) {
    // Deleting one end of a veth pair deletes the other too, so the far end needs no command.
    if (testbed::file_exists("/sys/class/net/" + ifname))
        run({"/usr/sbin/ip", "link", "del", ifname});
}

std::vector<std::string> addresses_of(const std::string &ifname) {
    std::string out = "/tmp/linkd-test-addresses";
    testbed::Child c = testbed::Child::fork([&] {
        // Redirected in the child, so the test's own output stays where it was; "w" also drops the
        // text of an earlier call.
        FILE *f = freopen(out.c_str(), "w", stdout);
        if (!f) return 1;
        execl("/usr/sbin/ip", "ip", "-4", "-o", "addr", "show", "dev", ifname.c_str(),
              static_cast<char *>(nullptr));
        return 127;
    });
    c.wait(5000ms);
    std::vector<std::string> addresses;
    std::istringstream lines(testbed::read_file(out));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            if (w == "inet" && words >> w) addresses.push_back(w);
    }
    return addresses;
}

void remove_table_queues() {
    for (char letter = 'a'; letter <= 'l'; ++letter) {
        // Without IPC_CREAT msgget just looks the queue up, so a missing one gives -1 and is
        // skipped. System V queues outlive their processes, and messages left in one would reach
        // the next test.
        int id = msgget(ftok("/tmp", letter), 0);
        if (id != -1) msgctl(id, IPC_RMID, nullptr);
    }
}

int table_queue(char letter) {
    // Without IPC_EXCL an existing queue is returned, so it does not matter whether the test or
    // the daemon asks first.
    return msgget(ftok("/tmp", letter), IPC_CREAT | 0660);
}

std::optional<Received> receive(int id, long mtype, testbed::Duration timeout) {
    struct {
        long mtype;
        char body[8192];
    } m;
    std::optional<Received> got;
    testbed::wait_until(
        [&] {
            // IPC_NOWAIT leaves the waiting to wait_until, which can keep to the timeout.
            // MSG_NOERROR cuts a body over 8192 bytes instead of failing. The count n covers the
            // body without the type. Every error counts as "nothing yet".
            ssize_t n = msgrcv(id, &m, sizeof m.body, mtype, IPC_NOWAIT | MSG_NOERROR);
            if (n < 0) return false;
            got = Received{m.mtype, std::string(m.body, static_cast<size_t>(n))};
            return true;
        },
        timeout);
    return got;
}

// Lays out the payload at fixed offsets. With the NUL included, id and each of the two texts have
// 8 bytes, so at most 7 characters, and remote has 343 - 88 = 255 bytes.
TftpCommand tftp_command(const char *id, const char *remote, const char *local, const char *text16,
                         const char *text24) {
    namespace inetd = testbed::inetd;
    TftpCommand c{inetd::message(1, inetd::kTftp), 0};
    unsigned char *p = c.message.body + inetd::kPayload;
    memcpy(p, id, strlen(id) + 1);
    memcpy(p + 8, text16, strlen(text16) + 1);
    memcpy(p + 16, text24, strlen(text24) + 1);
    memcpy(p + 24, "192.0.2.1", 10);
    memcpy(p + 88, remote, strlen(remote) + 1);
    memcpy(p + 343, local, strlen(local) + 1);
    // The default local path has 16 characters, so the size is kPayload + 343 + 17.
    c.size = inetd::kPayload + 343 + strlen(local) + 1;
    return c;
}

uint32_t word_at(const std::string &bytes, size_t offset) {
    // A word that would run past the end reads as 0: in 8 bytes offset 4 is the last that works.
    // Check the size first where 0 is a valid result.
    if (offset + 4 > bytes.size()) return 0;
    return testbed::inetd::get32(reinterpret_cast<const unsigned char *>(bytes.data()) + offset);
}

uint32_t ip(const char *dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

std::string dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN];
    in_addr a{};
    a.s_addr = address;
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

Daemon::Daemon() : child_(testbed::Child::spawn({LINKD_PROGRAM})) {}

Daemon::~Daemon() {
    if (child_.running()) stop();
}

int Daemon::stop(testbed::Duration timeout) {
    child_.signal(SIGTERM);
    int status = child_.wait(timeout);
    // The result stays -1 after the kill, so the caller can still tell a hang from an exit.
    if (status == -1) child_.kill();
    return status;
}

void LinkdTest::SetUp() {
    // Comes first because the steps below delete directories under /etc and change interfaces; a
    // failed ASSERT leaves SetUp before any of that.
    ASSERT_TRUE(testbed::in_sandbox());
    auto &c = cfgmgr();
    c.clear();
    c.load(cfgtest::handset_fixture());
    // Set after load, so that it holds whatever the fixture contains.
    c.set("syslog 14 u16 7");  // linkd's own trace level: everything
    c.reply_with(0);
    remove_table_queues();
    std::error_code ec;
    std::filesystem::remove_all("/etc/inetd", ec);
    std::filesystem::remove_all("/etc/dhcpc", ec);
    if (fake_links()) {
        make_interface("tiwlan0", testbed::kLan.handset_mac);
        make_interface("usb0", testbed::kPc.handset_mac);
        // make_interface keeps an interface from an earlier test, addresses included, so they are
        // flushed here.
        run({"/usr/sbin/ip", "addr", "flush", "dev", "tiwlan0"});
        run({"/usr/sbin/ip", "addr", "flush", "dev", "usb0"});
    } else {
        remove_interface("tiwlan0");
        remove_interface("usb0");
    }
    wlan_ = std::make_unique<testbed::WlanStub>();

    evmgr_mark_ = testbed::EvmgrJournal::mark();
    evmgr_ = std::make_unique<testbed::Evmgr>();
    gui_ = std::make_unique<testbed::GuiStandin>(testbed::GuiStandin::Options{builtin_phrases()});
    peers_ = std::make_unique<testbed::LinkdPeers>();
    log_mark_ = testbed::Syslog::mark();
    init_mark_ = testbed::InitJournal::mark();
}

void LinkdTest::TearDown() {
    stop_daemon();
    peers_.reset();
    gui_.reset();
    evmgr_.reset();
    wlan_.reset();
}

std::vector<std::string> LinkdTest::network_events() {
    std::vector<std::string> out;
    for (const auto &e : testbed::EvmgrJournal::since(evmgr_mark_, "event"))
        if (e.num("class") == 256) out.push_back(e.get("words"));
    return out;
}

Daemon &LinkdTest::launch() {
    // The new process is spawned before the assignment destroys the previous Daemon. Call
    // stop_daemon first when the two must not overlap.
    daemon_ = std::make_unique<Daemon>();
    return *daemon_;
}

Daemon &LinkdTest::start() {
    launch();
    bool ready = testbed::wait_until(
        [&] {
            // Start-up ends with one of two lines, depending on whether USB is plugged in, so
            // either will do.
            return !journaled("usb not plugged in.!").empty() ||
                   !journaled("usb already plugged.. configuring usb").empty();
        },
        20000ms);
    EXPECT_TRUE(ready) << "linkd did not finish its start-up";
    testbed::Syslog::sync();
    return *daemon_;
}

void LinkdTest::stop_daemon() {
    if (daemon_ && daemon_->running()) daemon_->stop();
}

std::vector<testbed::LogEntry> LinkdTest::log() {
    testbed::Syslog::sync();
    std::vector<testbed::LogEntry> out;
    // With a daemon, lines of other linkd processes are left out; before the first launch the pid
    // is -1 and all linkd lines count. journaled goes by the tag alone.
    pid_t pid = daemon_ ? daemon_->pid() : -1;
    for (auto &e : testbed::Syslog::since(log_mark_))
        if (e.tag == "linkd" && (pid <= 0 || e.pid == pid)) out.push_back(std::move(e));
    return out;
}

std::vector<std::string> LinkdTest::log_texts() {
    std::vector<std::string> out;
    for (auto &e : log()) out.push_back(e.text);
    return out;
}

std::vector<testbed::LogEntry> LinkdTest::journaled(const std::string &needle) {
    std::vector<testbed::LogEntry> out;
    for (auto &e : testbed::Syslog::since(log_mark_))
        if (e.tag == "linkd" && e.text.find(needle) != std::string::npos) out.push_back(e);
    return out;
}

std::vector<testbed::LogEntry> LinkdTest::logged(const std::string &needle) {
    testbed::Syslog::sync();
    return journaled(needle);
}

bool LinkdTest::wait_log(const std::string &needle, testbed::Duration timeout) {
    return testbed::wait_until([&] { return !journaled(needle).empty(); }, timeout);
}

// Checks order when the search resumes after an earlier hit: log_index(b, log_index(a) + 1) is -1
// unless b follows a.
long LinkdTest::log_index(const std::string &needle, size_t from) {
    auto lines = log_texts();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(needle) != std::string::npos) return static_cast<long>(i);
    return -1;
}

std::string LinkdTest::dhcp_get() {
    // Made before the request goes out, so the answer has a queue to arrive on.
    int answers = table_queue('b');
    testbed::inetd::Message m = testbed::inetd::message(1, testbed::inetd::kDhcpGet);
    // The number sent in the payload is the message type the answer is awaited under.
    testbed::inetd::put32(m.body + testbed::inetd::kPayload, 31337);
    if (testbed::inetd::send(m, 8) != 0) return "";
    auto answer = receive(answers, 31337);
    // The answer can overtake the daemon's log lines on their way to the
    // journal.
    testbed::Syslog::sync();
    return answer ? answer->body : "";
}

void LinkdTest::publish(int cls, std::vector<int> words) {
    ASSERT_EQ(sendEventToEvMgr(cls, static_cast<int>(words.size()), words.data(), 0), 0);
}

std::vector<testbed::InitRecord> LinkdTest::init_commands() {
    return testbed::InitJournal::commands_since(init_mark_);
}

std::vector<std::string> LinkdTest::init_network_story() {
    std::vector<std::string> out;
    for (const auto &c : init_commands()) {
        if (c.command == 16 && c.type == 255)
            out.push_back("up");
        else if (c.command == 128 && c.type == 254)
            out.push_back("down");
        else
            out.push_back("other");
    }
    return out;
}

}  // namespace linkdtest
