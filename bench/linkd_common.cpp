#include "bench/linkd_common.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace linkdbench {

namespace {

constexpr const char kInitJournal[] = "/var/log/testbed/init";

int run(const std::vector<std::string> &argv) {
    testbed::Child c = testbed::Child::spawn(argv);
    return c.wait(10000ms);
}

// Needs the colon right after the name, so a longer field name with the same beginning does not
// match; atol stops at the unit. Gives -1 when the process or the field is absent.
long status_field(pid_t pid, const char *name) {  // a number field of /proc/PID/status
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t n = strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, n, name) == 0 && line[n] == ':') return atol(line.c_str() + n + 1);
    return -1;
}

}  // namespace

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void pin_to_one_cpu() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    for (const auto &p : std::filesystem::directory_iterator("/proc")) {
        std::string name = p.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // With ec, a process gone since the outer listing gives an empty loop instead of an
        // exception. The affinity call acts on a single thread, hence the walk through task.
        std::error_code ec;
        for (const auto &t : std::filesystem::directory_iterator(p.path() / "task", ec))
            sched_setaffinity(atoi(t.path().filename().c_str()), sizeof one, &one);
    }
}

World &world() {
    static World w = [] {
        World v;
        testbed::CfgMgrStandin::Options o;
        o.fixtures.push_back(testbed::fixture_path("testbed/peers/cfgmgr/handset.fixture"));
        v.cfgmgr = std::make_unique<testbed::CfgMgrStandin>(o);
        v.evmgr = std::make_unique<testbed::Evmgr>();
        v.evmgr->command("quiet on");
        v.peers = std::make_unique<testbed::LinkdPeers>();
        for (const char *ifname : {"tiwlan0", "usb0"})
            if (!testbed::file_exists(std::string("/sys/class/net/") + ifname))
                run({"/usr/sbin/ip", "link", "add", ifname, "type", "veth", "peer", "name",
                     std::string(ifname) + "-far"});
        pin_to_one_cpu();
        return v;
    }();
    return w;
}

int64_t start_until_sigcont(testbed::Child &child, const std::vector<std::string> &argv) {
    int in = inotify_init1(IN_CLOEXEC);
    // The watch comes before the size and the spawn, so no write after them goes unnoticed.
    inotify_add_watch(in, kInitJournal, IN_MODIFY);
    // Searching from this offset keeps an earlier run's line with a reused pid from matching.
    size_t seen = testbed::read_file(kInitJournal).size();
    int64_t start = now_ns();
    child = testbed::Child::spawn(argv);
    // The closing space keeps pid 12 from matching pid 123.
    std::string needle = "signal signo=18 name=CONT pid=" + std::to_string(child.pid()) + " ";
    int64_t got = -1;
    int64_t deadline = start + 20'000'000'000;
    while (got < 0 && now_ns() < deadline) {
        pollfd p{in, POLLIN, 0};
        // The journal is read again even after a timeout, and the deadline is checked at least
        // about every 100 ms.
        if (poll(&p, 1, 100) > 0) {
            char events[4096];
            // Empties the queue, or the next poll would return at once.
            ssize_t ignored = read(in, events, sizeof events);
            (void)ignored;
        }
        std::string journal = testbed::read_file(kInitJournal);
        if (journal.find(needle, seen) != std::string::npos) got = now_ns() - start;
    }
    close(in);
    return got;
}

long rss_kb(pid_t pid) {
    return status_field(pid, "VmRSS");
}

long context_switches(pid_t pid) {
    // Per thread: /proc/PID/status counts the main thread's only.
    long total = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // Threads that have ended no longer count, and the listing throws if the process is gone.
    for (const auto &t : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(t.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += atol(line.c_str() + line.find(':') + 1);
    }
    return total;
}

long cpu_ticks(pid_t pid) {
    long total = 0;
    // Every thread's ticks: /proc/PID/stat counts the whole process.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name in parentheses may itself hold spaces or parentheses, so fields are counted
    // from the last one.
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close_paren + 2));
    std::string f;
    // The first token left is field 3, the state; 120 and 30 in fields 14 and 15 give 150.
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15) total += atol(f.c_str());  // utime, stime
    return total;
}

}  // namespace linkdbench
