// The scripted TFTP peer: a TFTP server for tests, which does with each read
// request what the script for the requested file says, and journals every
// packet it receives, byte for byte, with its sender and TOS byte.
//
//   tftp-peer [--address A] [--scripts DIR] [--journal FILE]
//
// It listens on port 69 of A (default 127.0.0.1). The script for a read
// request of file F is DIR/HEX(F) (default DIR /var/tmp/tftp-peer; HEX two
// lowercase digits a byte of the name), one action a line; without one the
// request is answered with ERROR 1 "File not found". Each new client
// (address and port) is a session with a socket of its own, the server's
// transfer ID; a repeated request from the same client goes to its session.
// A later client that the kernel gave a port an earlier one had is a new
// client: its socket is another.
//
// Script actions, in order ("via SOCK" sends from another socket: "other",
// another port of the same address, or an IPv4 address such as 127.0.0.2):
//
//   data BLOCK SIZE [via SOCK] [fill BYTE]   DATA with SIZE bytes of the
//                                            served content of that block
//                                            (testbed/common/tftp_content.h),
//                                            or SIZE copies of BYTE
//   raw HEX [via SOCK]                       any bytes
//   error CODE [TEXT]                        ERROR (TEXT with \n \t \xHH)
//   serve SIZE [FIRST]                       lock-step from block FIRST
//                                            (default 1) to the end of a
//                                            SIZE-byte file, each block once,
//                                            awaiting its ACK up to 10 s;
//                                            stops at an ERROR
//   await-ack BLOCK [MS]                     wait for that ACK (10000 ms)
//   wait MS                                  just receive for MS ms
//   silent                                   nothing (nor does an empty script)
//
// Journal (default /var/log/testbed/tftp-peer), one line each:
//
//   listening address=A port=69
//   session id=N client=A:P file=HEX port=TID      a new client's request
//   no-script session=N                            answered "File not found"
//   recv session=N sock=S from=A:P t=T tos=0xNN len=L bytes=HEX
//                                      every datagram; S "listen" for port 69
//   sent session=N sock=S t=T kind=data block=B len=L | kind=raw|error bytes=HEX
//   served session=N blocks=K bytes=SIZE            a serve ran to its end
//   serve-stopped session=N block=B reason=timeout|error
//   no-ack session=N block=B reason=timeout|error   an await-ack that failed
//   script-end session=N
//   bad-script session=N line=HEX
#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testbed/common/journal_text.h"
#include "testbed/peers/tftp/client_socket.h"
#include "testbed/peers/tftp/journal.h"
#include "testbed/peers/tftp/session.h"

namespace {

using namespace tftppeer;

struct Options {
    std::string address = "127.0.0.1";
    std::string scripts = "/var/tmp/tftp-peer";
    std::string journal = "/var/log/testbed/tftp-peer";
};

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--address")
            o.address = argv[i + 1];
        else if (key == "--scripts")
            o.scripts = argv[i + 1];
        else if (key == "--journal")
            o.journal = argv[i + 1];
        else {
            fprintf(stderr, "usage: tftp-peer [--address A] [--scripts DIR] [--journal FILE]\n");
            exit(2);
        }
    }
    return o;
}

// The name a read request asks for; empty when it has none.
std::string requested_file(const std::string &rrq) {
    if (rrq.size() < 3 || rrq[0] != 0 || rrq[1] != 1) return "";
    size_t end = rrq.find('\0', 2);
    return rrq.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

std::vector<std::string> load_script(const std::string &dir, const std::string &file, bool &found) {
    std::ifstream in(dir + "/" + testbed::text::hex(file));
    found = static_cast<bool>(in);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (!found) lines.push_back("error 1 File not found");
    return lines;
}

}  // namespace

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    Options o = parse(argc, argv);
    open_journal(o.journal);
    in_addr local{};
    if (inet_aton(o.address.c_str(), &local) == 0) {
        fprintf(stderr, "tftp-peer: bad address %s\n", o.address.c_str());
        return 2;
    }
    int listen = open_socket(local, 69);
    journal("listening address=" + o.address + " port=69");

    // Each client endpoint's session, and the client's socket when it was
    // seen (0 when it had closed already).
    struct Client {
        int session;
        unsigned long socket;
    };
    std::map<std::string, Client> sessions;
    int next_id = 1;
    for (;;) {
        Datagram d;
        if (!receive(listen, d)) continue;
        std::string client = endpoint(d.from);
        unsigned long socket = client_socket(d.from);
        auto known = sessions.find(client);
        if (known != sessions.end() &&
            (known->second.socket == 0 || socket == 0 || socket == known->second.socket)) {
            journal(received_line(known->second.session, "listen", d));
            continue;
        }
        int id = next_id++;
        sessions[client] = {id, socket};
        journal(received_line(id, "listen", d));
        std::string file = requested_file(d.bytes);
        bool found = false;
        auto script = load_script(o.scripts, file, found);
        auto session = std::make_shared<Session>(id, d.from, local, std::move(script));
        journal("session id=" + std::to_string(id) + " client=" + client +
                " file=" + testbed::text::hex(file) + " port=" + std::to_string(session->port()));
        if (!found) journal("no-script session=" + std::to_string(id));
        std::thread([session] { session->run(); }).detach();
    }
}
