// fetch-client: asks the fetch daemon for files from a shell in the
// simulated handset, as a requesting program does, and stands in for the
// DHCP client's network record while no network daemon writes it.
//
//   fetch-client get SRC DST [nowait] [secure N] [load-server] [priority N]
//       GetFileUsingTFTPWithPriority; prints its result and the status
//   fetch-client server INDEX
//       a TC_SERVER request; prints the status and the slot's address
//   fetch-client record [tftp1=A] [tftp2=A] [further1=A] [further2=A]
//                       [other=A] [name1=TEXT] [name2=TEXT] [fixed]
//       writes the wireless interface's network record with those servers
//   fetch-client lease
//       shows the fields of the wireless interface's network record that
//       the server list is built from, in the order fetchd takes them
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fetchd/requester/fetch_request.h"
#include "lib4619/config/netrecord.h"

namespace {

// Hands back 2, which each command returns as the exit status, so a script can tell bad arguments
// from an operation that failed with 1.
int usage() {
    fprintf(stderr,
            "usage: fetch-client get SRC DST [nowait] [secure N] [load-server] [priority N]\n"
            "       fetch-client server INDEX\n"
            "       fetch-client record [tftp1=A] [tftp2=A] [further1=A] [further2=A] [other=A]\n"
            "                           [name1=TEXT] [name2=TEXT] [fixed]\n"
            "       fetch-client lease\n");
    return 2;
}

// The range test comes first, so the text table is never indexed with a negative number or one
// past its end.
const char *status_text(int status) {
    if (status >= 0 && status < FETCH_STATUS_TEXTS) return fetchStatusText[status];
    if (status == FETCH_EXITING) return "the daemon is exiting";
    if (status >= FETCH_VERIFY_BASE) return "verification result of the security daemon";
    return "no status";
}

int get(int argc, char **argv) {
    if (argc < 4) return usage();
    int wait = 1, secure = 0, load = 0, priority = 0;
    // Options start at index 4, after the command, SRC and DST. "secure" and "priority" also
    // consume the next argument: with "secure 2 nowait", i goes from 4 to 5 for the number and the
    // loop moves on to 6. Either word at the very end, without its number, falls through to usage.
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "nowait") {
            wait = 0;
        } else if (a == "load-server") {
            load = 1;
        } else if ((a == "secure" || a == "priority") && i + 1 < argc) {
            (a == "secure" ? secure : priority) = atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    // Starts at -1 so that the line printed below has a defined value even if the call stores no
    // status.
    int status = -1;
    int result =
        GetFileUsingTFTPWithPriority(argv[2], argv[3], wait, secure, load, priority, &status);
    printf("result %d, status %d (%s)\n", result, status, status_text(status));
    return result == 0 ? 0 : 1;
}

int server(int argc, char **argv) {
    if (argc != 3) return usage();
    // The daemon can answer a datagram only if the sender has a bound address. The process id in
    // the path keeps clients running at the same time apart.
    std::string own = "/tmp/fetch-client." + std::to_string(getpid());
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un me{}, daemon{};
    me.sun_family = daemon.sun_family = AF_UNIX;
    snprintf(me.sun_path, sizeof me.sun_path, "%s", own.c_str());
    snprintf(daemon.sun_path, sizeof daemon.sun_path, "%s", FETCHD_SOCK_PATH);
    // bind fails on a path that already exists, such as one left by an earlier process with the
    // same id.
    unlink(own.c_str());
    FetchRequest req{};
    req.type = TC_SERVER;
    req.wantReply = 1;
    req.serverIndex = atoi(argv[2]);
    // bind must come before sendto, or the request would carry no return address. A failure here
    // also skips the wait for a reply.
    bool ok = bind(fd, reinterpret_cast<sockaddr *>(&me), sizeof me) == 0 &&
              sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr *>(&daemon),
                     sizeof daemon) == sizeof req;
    pollfd p{fd, POLLIN, 0};
    // Waits up to 10 seconds. The reply overwrites req and counts only if it has exactly the size
    // of the request structure.
    ok = ok && poll(&p, 1, 10000) == 1 && recv(fd, &req, sizeof req, 0) == sizeof req;
    // Done before ok is tested, so a failed exchange leaves no socket file behind either.
    close(fd);
    unlink(own.c_str());
    if (!ok) {
        printf("no answer from the fetch daemon\n");
        return 1;
    }
    // Any complete reply gives exit status 0; the daemon's own verdict shows only in the printed
    // status.
    printf("slot %s: %.16s, status %d (%s)\n", argv[2], req.serverAddr, req.status,
           status_text(req.status));
    return 0;
}

int record(int argc, char **argv) {
    // Starts from zeros, not from the existing record, so servers left off the command line are
    // handed on as 0.
    NetworkConfigRecord rec{};
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "fixed") {
            rec.statusBits |= DHCP_FIXED_TFTP;
            continue;
        }
        size_t eq = a.find('=');
        if (eq == std::string::npos) return usage();
        // Splits at the first '=' only, so "name1=a=b" yields the value "a=b".
        std::string key = a.substr(0, eq), value = a.substr(eq + 1);
        // Stays null for the two name keys and for unknown keys, which the branches below tell
        // apart.
        uint32_t *addr = key == "tftp1"      ? &rec.tftpServers[0]
                         : key == "tftp2"    ? &rec.tftpServers[1]
                         : key == "further1" ? &rec.furtherTftpServers[0]
                         : key == "further2" ? &rec.furtherTftpServers[1]
                         : key == "other"    ? &rec.otherServer
                                             : nullptr;
        if (addr) {
            // inet_aton yields network byte order, stored unchanged; dotted() expects the same
            // order.
            in_addr parsed{};
            if (inet_aton(value.c_str(), &parsed) == 0) return usage();
            *addr = parsed.s_addr;
        } else if (key == "name1" || key == "name2") {
            char *field = key == "name1" ? rec.serverName1 : rec.serverName2;
            // Longer text is cut to fit. The size is taken from the array because field is a
            // pointer.
            snprintf(field, sizeof rec.serverName1, "%s", value.c_str());
        } else {
            return usage();
        }
    }
    // Reached only after every argument has parsed, so a bad one leaves the record unwritten.
    if (writeNetworkConfig(&rec, "tiwlan0") != 0) {
        printf("the network record could not be written\n");
        return 1;
    }
    return 0;
}

// inet_ntoa reuses one static buffer. Returning a std::string copies the text, which lets lease()
// convert several addresses within a single printf.
std::string dotted(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    return inet_ntoa(a);
}

int lease(int argc) {
    if (argc != 2) return usage();
    NetworkConfigRecord rec{};
    if (getNetworkSettings(&rec) != 0) {
        printf("no network record for tiwlan0\n");
        return 1;
    }
    printf("address %s, state %u, status bits 0x%x\n", dotted(rec.ipAddress).c_str(), rec.dhcpState,
           rec.statusBits);
    printf("TFTP servers 1 and 2: %s, %s%s\n", dotted(rec.tftpServers[0]).c_str(),
           dotted(rec.tftpServers[1]).c_str(),
           rec.statusBits & DHCP_FIXED_TFTP ? " (fixed by the profile)" : "");
    printf("further TFTP servers: %s, %s; one more server: %s\n",
           dotted(rec.furtherTftpServers[0]).c_str(), dotted(rec.furtherTftpServers[1]).c_str(),
           dotted(rec.otherServer).c_str());
    printf("server names: \"%.64s\", \"%.64s\"\n", rec.serverName1, rec.serverName2);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "get") return get(argc, argv);
    if (cmd == "server") return server(argc, argv);
    if (cmd == "record") return record(argc, argv);
    if (cmd == "lease") return lease(argc);
    return usage();
}
