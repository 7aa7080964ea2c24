// The simulated handset around a network daemon under test: the
// configuration manager, event manager and GUI stand-ins, the daemon's
// programs at their handset paths, interfaces named as the handset's, and
// the daemon itself started as init starts it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/common/inetd_wire.h"
#include "testbed/lib/cfgmgr.h"
#include "testbed/lib/evmgr_peer.h"
#include "testbed/lib/gui_standin.h"
#include "testbed/lib/init_peer.h"
#include "testbed/lib/linkd_peers.h"
#include "testbed/lib/testbed.h"
#include "testbed/lib/wlan_stub.h"

namespace linkdtest {

using namespace std::chrono_literals;

// One configuration manager per test binary (its store lives as long as
// the sandbox).
testbed::CfgMgrStandin &cfgmgr();

// A veth pair whose end IFNAME stays here, with the hardware address mac,
// when no such interface exists yet.
void make_interface(const std::string &ifname, const std::string &mac);
void remove_interface(const std::string &ifname);
// The IPv4 addresses on ifname ("192.0.2.20/24").
std::vector<std::string> addresses_of(const std::string &ifname);

// A running linkd; SIGTERM and a wait when it goes (SIGKILL if it hangs).
class Daemon {
  public:
    Daemon();
    ~Daemon();
    pid_t pid() const { return child_.pid(); }
    // Sends SIGTERM and waits: the exit status, -1 when it did not end.
    int stop(testbed::Duration timeout = 20000ms);
    // Waits for the end without signalling it.
    int wait(testbed::Duration timeout = 10000ms) { return child_.wait(timeout); }
    void signal(int sig) { child_.signal(sig); }
    bool running() { return child_.running(); }

  private:
    testbed::Child child_;
};

class LinkdTest : public ::testing::Test {
  protected:
    // Tests of the real network (testbed::Lan, testbed::Pc) say false: their
    // links bring the interfaces. Otherwise tiwlan0 and usb0 are bare veth
    // ends with the handset's hardware addresses.
    virtual bool fake_links() const { return true; }
    void SetUp() override;
    void TearDown() override;

    // Starts the daemon and waits until its start-up has run (its last
    // start-up line logged).
    Daemon &start();
    // Starts it without waiting.
    Daemon &launch();
    Daemon &daemon() { return *daemon_; }
    void stop_daemon();

    // The daemon's own log lines since the test began, sync markers left out.
    std::vector<testbed::LogEntry> log();
    std::vector<std::string> log_texts();
    // Its lines containing needle, once the sink has journaled every line
    // logged before the call: what the daemon logged before it answered a
    // command is there when the answer is.
    std::vector<testbed::LogEntry> logged(const std::string &needle);
    bool wait_log(const std::string &needle, testbed::Duration timeout = 10000ms);
    // Index of the first line containing needle (from index from), -1 when none.
    long log_index(const std::string &needle, size_t from = 0);

    // The wireless record as the daemon answers INETD_CMD_DHCP_GET (on
    // DHCP_GET_MESSAGE_QUE, made when missing); "" when no answer came. Once
    // it is back the command thread has handled everything sent before, and
    // the log holds what it logged meanwhile.
    std::string dhcp_get();

    // An event as a handset process publishes it.
    void publish(int cls, std::vector<int> words);
    // init's commands since the test began.
    std::vector<testbed::InitRecord> init_commands();
    // "up"/"down" for each network command init got, in order.
    std::vector<std::string> init_network_story();

    testbed::CfgMgrStandin &cfg() { return cfgmgr(); }
    testbed::GuiStandin &gui() { return *gui_; }
    testbed::Evmgr &evmgr() { return *evmgr_; }
    testbed::LinkdPeers &peers() { return *peers_; }
    // The wireless library's calls the daemon made, "wlanAPI_init linkd".
    std::vector<std::string> wlan_calls() { return wlan_->texts(daemon_ ? daemon_->pid() : 0); }
    // The class-256 events the event manager read since the test began, as
    // their words ("1,1,0").
    std::vector<std::string> network_events();

    // logged() without the wait for the sink, for polling.
    std::vector<testbed::LogEntry> journaled(const std::string &needle);

    std::unique_ptr<testbed::WlanStub> wlan_;
    std::unique_ptr<testbed::Evmgr> evmgr_;
    std::unique_ptr<testbed::GuiStandin> gui_;
    std::unique_ptr<testbed::LinkdPeers> peers_;
    std::unique_ptr<Daemon> daemon_;
    size_t log_mark_ = 0;
    size_t init_mark_ = 0;
    size_t evmgr_mark_ = 0;
};

// Removes every queue of the daemons' table.
void remove_table_queues();
// The queue of the table's letter ('a' + slot), made when missing.
int table_queue(char letter);

// INETD_CMD_TFTP from requester id (decimal text): remote from the server
// 192.0.2.1 to local, with the two texts after the requester id. size is
// what it is sent with: its bytes up to the local path's NUL.
struct TftpCommand {
    testbed::inetd::Message message;
    size_t size;
};
TftpCommand tftp_command(const char *id, const char *remote = "SEP0001.cnf",
                         const char *local = "/tmp/SEP0001.cnf", const char *text16 = "",
                         const char *text24 = "");

// One System V message as received: its type and the bytes after it.
struct Received {
    long mtype = 0;
    std::string body;
};
// Waits for a message of mtype (0: any) on queue id.
std::optional<Received> receive(int id, long mtype, testbed::Duration timeout = 5000ms);

// The little-endian word at offset of bytes; an IPv4 address in network
// byte order from its dotted text, and back.
uint32_t word_at(const std::string &bytes, size_t offset);
uint32_t ip(const char *dotted);
std::string dotted(uint32_t address);

}  // namespace linkdtest
