// Stand-in for the handset's DHCP client "/sbin/dhcpc", around a real DHCP
// client (busybox udhcpc):
//
//   dhcpc IFNAME                    the wireless or USB interface
//   dhcpc MAC 4619 eth0 [nowait]    the Ethernet interface
//
// It runs udhcpc on the interface with itself as udhcpc's script. On each
// lease it writes the interface's network record to /etc/dhcpc/IFNAME.cfg,
// applies it through "/sbin/dhcpClient-script" (reason BOUND, or RENEWING
// for a renewal) and reports it to the network daemon as the handset's
// client does: an INETD_CMD_DHCP_INFO command with the record, then
// INETD_CMD_SIGNAL 28, both with its own pid as mtype. When no server
// answers it reports a record with DHCP_TIMEOUT_ERR and no address, and
// keeps asking. SIGUSR1 renews the lease, SIGUSR2 releases it, SIGTERM ends
// the client; SIGHUP (a new trace level) is only journaled. While the file
// /var/log/testbed/dhcpc.idle exists a client starts no udhcpc: it only
// journals the signals it gets, for tests of what reaches a client. A
// number N in /var/log/testbed/dhcpc.stubborn makes a client started then
// shrug off its first N SIGTERMs.
//
// Journal /var/log/testbed/dhcpc, one line each:
//   start pid=P ppid=P sigblk=HEX sigign=HEX fds=LIST arg=HEX ...
//   signal pid=P signo=N sender=P
//   event name=EVENT ifname=IF pid=P ip=.. subnet=.. router=.. dns=.. domain=..
//   report code=4|2 pid=P ifname=IF state=S status=0xHEX ip=A sent=0|-1
//   exit pid=P status=S
// udhcpc's own messages go to /var/log/testbed/udhcpc.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/common/inetd_wire.h"
#include "testbed/common/journal_text.h"
#include "testbed/common/process_view.h"

namespace inetd = testbed::inetd;
namespace rec = testbed::inetd::record;

namespace {

constexpr const char kJournal[] = "/var/log/testbed/dhcpc";
constexpr const char kClientScript[] = "/sbin/dhcpClient-script";
constexpr const char kPidVar[] = "DHCPC_STANDIN_PID";
constexpr const char kUdhcpcLog[] = "/var/log/testbed/udhcpc";
constexpr const char kIdle[] = "/var/log/testbed/dhcpc.idle";
constexpr const char kStubborn[] = "/var/log/testbed/dhcpc.stubborn";

int sigterms_to_ignore() {
    FILE *f = fopen(kStubborn, "re");
    if (!f) return 0;
    int n = 0;
    if (fscanf(f, "%d", &n) != 1) n = 0;
    fclose(f);
    return n;
}
constexpr int kSigIpCfg = 28;

void journal(const std::string &line) {
    testbed::process::append_line(kJournal, line);
}

std::string env(const char *name) {
    const char *v = getenv(name);
    return v ? v : "";
}

uint32_t address(const std::string &dotted) {
    in_addr a{};
    return inet_pton(AF_INET, dotted.c_str(), &a) == 1 ? a.s_addr : 0;
}

std::vector<uint32_t> addresses(const std::string &list) {
    std::vector<uint32_t> out;
    std::istringstream words(list);
    std::string w;
    while (words >> w)
        if (uint32_t a = address(w)) out.push_back(a);
    return out;
}

void put_address(unsigned char *r, size_t offset, uint32_t a) {
    memcpy(r + offset, &a, 4);
}

void put_text(unsigned char *r, size_t offset, const std::string &text) {
    size_t n = text.size() < 63 ? text.size() : 63;
    memcpy(r + offset, text.data(), n);
}

// The lease udhcpc handed its script, as the handset's client records it.
void build_record(unsigned char *r, uint32_t state) {
    memset(r, 0, rec::kSize);
    inetd::put32(r + rec::kState, state);
    inetd::put32(r + rec::kStatus, 0x12300000);  // programmed
    put_address(r, rec::kAddress, address(env("ip")));
    put_address(r, rec::kMask, address(env("subnet")));
    auto routers = addresses(env("router"));
    for (size_t i = 0; i < routers.size() && i < 5; ++i)
        put_address(r, i == 0 ? rec::kRouter1 : rec::kMoreRouters + 4 * (i - 1), routers[i]);
    auto dns = addresses(env("dns"));
    for (size_t i = 0; i < dns.size() && i < 8; ++i) put_address(r, rec::kDns + 4 * i, dns[i]);
    put_text(r, rec::kDomain, env("domain"));
    // Option 150, the TFTP server addresses, comes as hex; option 66 as a name.
    std::string opt150 = testbed::text::unhex(env("opt150"));
    for (size_t i = 0; i + 4 <= opt150.size() && i < 8; i += 4)
        memcpy(r + (i == 0 ? rec::kTftpServer1 : rec::kTftpServer2), opt150.data() + i, 4);
    std::string tftp = env("tftp");
    put_text(r, rec::kServerName1, tftp);
    if (opt150.empty() && address(tftp)) put_address(r, rec::kTftpServer1, address(tftp));
}

// Through a file of its own and a rename: the fetch daemon reads the record
// whenever a request comes, also in the middle of a renewal, and a record
// it finds cut short ends it.
void write_record_file(const std::string &ifname, const unsigned char *r) {
    mkdir("/etc/dhcpc", 0755);
    std::string path = "/etc/dhcpc/" + ifname + ".cfg";
    std::string part = "/etc/dhcpc/." + ifname + ".cfg.new";
    FILE *f = fopen(part.c_str(), "we");
    if (!f) return;
    bool whole = fwrite(r, 1, rec::kSize, f) == rec::kSize;
    whole = fclose(f) == 0 && whole;
    if (!whole || rename(part.c_str(), path.c_str()) != 0) unlink(part.c_str());
}

std::string dotted_at(const unsigned char *r, size_t offset) {
    in_addr a{};
    memcpy(&a.s_addr, r + offset, 4);
    return inet_ntoa(a);
}

// The address list of the record from first up to the first 0, blank-separated.
std::string list_at(const unsigned char *r, const std::vector<size_t> &offsets) {
    std::string out;
    for (size_t o : offsets) {
        if (inetd::get32(r + o) == 0) break;
        if (!out.empty()) out += ' ';
        out += dotted_at(r, o);
    }
    return out;
}

void run_client_script(const std::string &ifname, const char *reason, const unsigned char *r) {
    std::vector<std::string> entries = {"PATH=.:/usr/ucb:/usr/bin:/usr/sbin:/bin:/sbin",
                                        "interface=" + ifname, std::string("reason=") + reason};
    if (r) {
        entries.push_back("new_ip_address=" + dotted_at(r, rec::kAddress));
        entries.push_back("new_domain_name=" + env("domain"));
        entries.push_back("new_subnet_mask=" + dotted_at(r, rec::kMask));
        if (inetd::get32(r + rec::kRouter1))
            entries.push_back("new_routers=" +
                              list_at(r, {rec::kRouter1, rec::kMoreRouters, rec::kMoreRouters + 4,
                                          rec::kMoreRouters + 8, rec::kMoreRouters + 12}));
        if (inetd::get32(r + rec::kDns))
            entries.push_back(
                "new_domain_name_servers=" +
                list_at(r, {rec::kDns, rec::kDns + 4, rec::kDns + 8, rec::kDns + 12, rec::kDns + 16,
                            rec::kDns + 20, rec::kDns + 24, rec::kDns + 28}));
    }
    std::vector<char *> envp;
    for (auto &e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(kClientScript), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        execve(kClientScript, argv, envp.data());
        _exit(127);
    }
    int status;
    if (pid > 0) waitpid(pid, &status, 0);
}

void report(const std::string &ifname, const unsigned char *r) {
    long self = atol(env(kPidVar).c_str());
    inetd::Message info = inetd::message(self, inetd::kDhcpInfo);
    memcpy(info.body + inetd::kPayload, r, rec::kSize);
    int sent = inetd::send(info, inetd::kPayload + rec::kSize);
    inetd::Message notice = inetd::message(self, inetd::kSignal);
    inetd::put32(notice.body + inetd::kPayload, kSigIpCfg);
    int sent2 = inetd::send(notice, inetd::kPayload + 4);
    char status[16];
    snprintf(status, sizeof status, "0x%x", inetd::get32(r + rec::kStatus));
    journal("report pid=" + std::to_string(self) + " ifname=" + ifname +
            " state=" + std::to_string(inetd::get32(r + rec::kState)) + " status=" + status +
            " ip=" + dotted_at(r, rec::kAddress) + " sent=" + std::to_string(sent) + "," +
            std::to_string(sent2));
}

// udhcpc's script: argv[1] names the event.
int hook(const char *event) {
    std::string ifname = env("interface");
    journal(std::string("event name=") + event + " ifname=" + ifname + " pid=" + env(kPidVar) +
            " ip=" + env("ip") + " subnet=" + env("subnet") +
            " router=" + testbed::text::escape(env("router")) +
            " dns=" + testbed::text::escape(env("dns")) + " domain=" + env("domain"));
    unsigned char r[rec::kSize];
    std::string bound_mark = "/run/dhcpc-standin." + ifname + ".bound";
    if (strcmp(event, "bound") == 0 || strcmp(event, "renew") == 0) {
        build_record(r, rec::kBound);
        write_record_file(ifname, r);
        run_client_script(ifname, strcmp(event, "bound") == 0 ? "BOUND" : "RENEWING", r);
        FILE *f = fopen(bound_mark.c_str(), "we");
        if (f) fclose(f);
        report(ifname, r);
    } else if (strcmp(event, "leasefail") == 0) {
        memset(r, 0, sizeof r);
        inetd::put32(r + rec::kState, rec::kInit);
        inetd::put32(r + rec::kStatus, rec::kTimeoutErr);
        report(ifname, r);
    } else if (strcmp(event, "deconfig") == 0 && unlink(bound_mark.c_str()) == 0) {
        // A lease given back or lost: the address goes.
        run_client_script(ifname, "DECONFIGURE", nullptr);
    }
    return 0;
}

pid_t start_udhcpc(const std::string &ifname) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    std::string pid_text = std::to_string(getpid());
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setenv(kPidVar, pid_text.c_str(), 1);
    // udhcpc's own chatter goes to a file of its own, not the test's output.
    if (FILE *log = freopen(kUdhcpcLog, "a", stderr)) (void)log;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/bin/busybox", "udhcpc", "-f", "-i", ifname.c_str(), "-s", self, "-t", "2", "-T", "1",
          "-A", "1", "-O", "tftp", "-O", "150", static_cast<char *>(nullptr));
    _exit(127);
}

}  // namespace

int main(int argc, char **argv) {
    if (getenv(kPidVar)) return hook(argc > 1 ? argv[1] : "");

    // What the client was started with is read first; then its signals are
    // its own before it says it runs, so none sent after that can kill it.
    std::string start = testbed::process::start_state();
    sigset_t wanted;
    sigemptyset(&wanted);
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&wanted, s);
    sigprocmask(SIG_BLOCK, &wanted, nullptr);

    std::string line = "start pid=" + std::to_string(getpid()) +
                       " ppid=" + std::to_string(getppid()) + " " + start;
    for (int i = 1; i < argc; ++i) line += " arg=" + testbed::text::hex(argv[i]);
    journal(line);
    std::string ifname = argc >= 4 ? argv[3] : argc == 2 ? argv[1] : "";
    if (ifname.empty()) {
        journal("exit pid=" + std::to_string(getpid()) + " status=2");
        return 2;
    }

    const bool idle = access(kIdle, F_OK) == 0;
    int ignore_sigterm = sigterms_to_ignore();
    pid_t client = idle ? 0 : start_udhcpc(ifname);
    if (client < 0) {
        journal("exit pid=" + std::to_string(getpid()) + " status=1");
        return 1;
    }
    for (;;) {
        siginfo_t info;
        int sig = sigwaitinfo(&wanted, &info);
        if (sig < 0) continue;
        if (sig != SIGCHLD)
            journal("signal pid=" + std::to_string(getpid()) + " signo=" + std::to_string(sig) +
                    " sender=" + std::to_string(info.si_pid));
        if (client > 0 && (sig == SIGUSR1 || sig == SIGUSR2)) kill(client, sig);
        if (sig == SIGTERM && ignore_sigterm > 0) {
            --ignore_sigterm;
            continue;
        }
        if (sig == SIGTERM || sig == SIGINT) {
            if (client > 0) {
                kill(client, SIGTERM);
                waitpid(client, nullptr, 0);
            }
            journal("exit pid=" + std::to_string(getpid()) + " status=0");
            return 0;
        }
        if (sig == SIGCHLD && client > 0) {
            int status;
            if (waitpid(client, &status, WNOHANG) == client) {
                journal("exit pid=" + std::to_string(getpid()) +
                        " status=1 udhcpc=" + std::to_string(status));
                return 1;
            }
        }
    }
}
