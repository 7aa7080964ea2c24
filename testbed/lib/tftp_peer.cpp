/*
 * Builds TFTP packets for a test to send and drives a peer process that journals its sessions.
 * Control goes to the peer through script files in a folder named after its address; results come
 * back through a journal, which is parsed again on each query. A test writes a script for a file
 * name, finds the session that asked for the file with session_for, and uses its number to look up
 * packets, events or the port.
 */
#include "testbed/lib/tftp_peer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"

namespace testbed {

namespace {

// High byte first, as TFTP sends its numbers: 516 becomes 02 04.
std::string u16(uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

// Too short a packet reads as 0 instead of running past the end. The casts to uint8_t stop a byte
// such as ff from being sign-extended into the other half.
uint16_t read_u16(const std::string &b, size_t at) {
    if (b.size() < at + 2) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 |
                                 static_cast<uint8_t>(b[at + 1]));
}

TftpPeerRecord parse(const std::string &line) {
    auto parsed = text::parse_fields(line);
    return {std::move(parsed.kind), std::move(parsed.fields)};
}

// The record that opens a session carries its number as id=, the others as session=.
std::string session_of(const TftpPeerRecord &r) {
    return r.kind == "session" ? r.get("id") : r.get("session");
}

}  // namespace

uint16_t TftpPacket::opcode() const {
    return read_u16(bytes, 0);
}
uint16_t TftpPacket::block() const {
    return read_u16(bytes, 2);
}

std::string tftp_rrq(const std::string &file) {
    // The zero bytes that end the file name and the mode are added as one-character strings, since
    // a "\0" literal would append nothing.
    return u16(1) + file + std::string(1, '\0') + "octet" + std::string(1, '\0');
}

std::string tftp_ack(uint16_t block) {
    return u16(4) + u16(block);
}

std::string tftp_error(uint16_t code, const std::string &message) {
    return u16(5) + u16(code) + message + std::string(1, '\0');
}

std::string TftpPeerRecord::get(const std::string &key) const {
    auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
}

TftpPeer::TftpPeer(const std::string &address)
    : address_(address),
      journal_("/var/log/testbed/tftp-peer-" + address),
      scripts_("/var/tmp/tftp-peer-" + address) {
    // The result is not checked, so a folder that already exists is used again along with the
    // scripts in it.
    mkdir(scripts_.c_str(), 0755);
    child_ = Child::spawn({program("tftp-peer"), "--address", address_, "--scripts", scripts_,
                           "--journal", journal_});
    if (!wait_until([&] { return !records("listening").empty(); }))
        throw std::runtime_error("the TFTP peer did not start on " + address_);
}

void TftpPeer::script(const std::string &file, const std::vector<std::string> &actions) {
    std::string content;
    for (const auto &a : actions) content += a + "\n";
    // The name is hex-encoded so that a slash in it does not turn into a folder.
    std::string path = scripts_ + "/" + text::hex(file);
    write_file(path + ".new", content);
    // The rename puts the finished script in place in one step, so the peer does not see it half
    // written.
    rename((path + ".new").c_str(), path.c_str());
}

std::vector<TftpPeerRecord> TftpPeer::records(const std::string &kind) const {
    std::vector<TftpPeerRecord> out;
    std::istringstream in(read_file(journal_));
    std::string line;
    // getline reaches the end of the file on a line without its newline, which is then left for a
    // later call.
    while (std::getline(in, line) && !in.eof()) {
        TftpPeerRecord r = parse(line);
        if (kind.empty() || r.kind == kind) out.push_back(std::move(r));
    }
    return out;
}

std::optional<int> TftpPeer::session_for(const std::string &file, Duration timeout) const {
    std::optional<int> found;
    // The journal holds the file name in hex, so the wanted name is encoded once and compared in
    // that form.
    std::string want = text::hex(file);
    wait_until(
        [&] {
            for (const auto &r : records("session"))
                if (r.get("file") == want) {
                    // The first session for the file wins when it was asked for more than once. On
                    // a timeout found stays empty.
                    found = std::stoi(r.get("id"));
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

std::vector<TftpPacket> TftpPeer::received(int session) const {
    std::vector<TftpPacket> out;
    std::string id = std::to_string(session);
    for (const auto &r : records("recv")) {
        if (r.get("session") != id) continue;
        TftpPacket p;
        p.sock = r.get("sock");
        p.from = r.get("from");
        p.t = std::stod(r.get("t"));
        // Read as base 16: "b8" gives 184.
        p.tos = static_cast<int>(std::stoul(r.get("tos"), nullptr, 16));
        p.bytes = text::unhex(r.get("bytes"));
        out.push_back(std::move(p));
    }
    return out;
}

// There is no mark here: a record already in the journal satisfies the wait at once.
bool TftpPeer::wait_for(const std::string &kind, int session, Duration timeout) const {
    std::string id = std::to_string(session);
    return wait_until(
        [&] {
            for (const auto &r : records(kind))
                if (session_of(r) == id) return true;
            return false;
        },
        timeout);
}

int TftpPeer::session_port(int session) const {
    std::string id = std::to_string(session);
    for (const auto &r : records("session"))
        if (r.get("id") == id) return std::stoi(r.get("port"));
    // 0 tells that no such session is journaled.
    return 0;
}

}  // namespace testbed
