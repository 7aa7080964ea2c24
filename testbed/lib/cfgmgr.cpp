/*
 * Starts a child, steers it with one-line commands that each get a reply, and checks its work from
 * two sources: the journal file and the shared memory store. Journal readers send sync first, so
 * the file is up to date when it is parsed. The store is attached read-only on first use, kept for
 * the life of the object and detached in the destructor; the region readers copy from it without a
 * lock.
 */
#include "testbed/lib/cfgmgr.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "testbed/peers/cfgmgr/journal.h"
#include "testbed/peers/cfgmgr/layout.h"

namespace testbed {

namespace {

constexpr const char kControlPath[] = "/run/cfgmgr-standin.ctl";
constexpr const char kJournalPath[] = "/var/log/testbed/cfgmgr.journal";

// The result says whether an exchange took place, and answer says how it went. The constructor
// takes a failure as not up yet, while command throws on it.
bool try_command(const std::string &line, std::string &answer) {
    return control_line(kControlPath, line, answer);
}

}  // namespace

int32_t CfgFrame::word(size_t i) const {
    if (4 * i + 4 > payload.size()) return 0;
    uint32_t v = 0;
    // Goes from the highest byte down, so the lowest ends up in the low bits: 01 02 00 00 gives
    // 513.
    for (int b = 3; b >= 0; --b) v = v << 8 | payload[4 * i + static_cast<size_t>(b)];
    int32_t s;
    // Copies the bits unchanged, so 0xFFFFFFFF becomes -1.
    memcpy(&s, &v, sizeof s);
    return s;
}

CfgMgrStandin::CfgMgrStandin(const Options &options) {
    // Removes a socket left by an earlier run, so that the ping below reaches the new child and
    // not a process still listening from before.
    unlink(kControlPath);
    std::vector<std::string> argv{program("cfgmgr-standin")};
    for (const auto &f : options.fixtures) {
        argv.push_back("--fixture");
        argv.push_back(f);
    }
    if (!options.serve_socket) argv.push_back("--no-socket");
    if (options.republish) argv.push_back("--republish");
    argv.push_back("--reply");
    argv.push_back(std::to_string(options.reply));
    child_ = Child::spawn(argv);
    std::string answer;
    // Repeated because the socket does not exist until the child has created it.
    bool up = wait_until([&] { return try_command("ping", answer) && answer == "ok"; });
    if (!up) throw std::runtime_error("the configuration manager stand-in did not come up");
}

CfgMgrStandin::~CfgMgrStandin() {
    // shmdt ends this process's mapping but does not remove the segment. A killed child cannot
    // clean up after itself, so its socket is unlinked here, after the kill.
    if (store_) shmdt(store_);
    child_.kill();
    unlink(kControlPath);
}

std::string CfgMgrStandin::command(const std::string &line) {
    std::string answer;
    if (!try_command(line, answer)) throw std::runtime_error("cfgmgr-standin: no control socket");
    // Only the first two characters are checked, so a reply with details after ok passes too, and
    // the caller gets the line with its ok.
    if (answer.compare(0, 2, "ok") != 0)
        throw std::runtime_error("cfgmgr-standin: " + line + ": " + answer);
    return answer;
}

std::vector<CfgFrame> CfgMgrStandin::frames() {
    command("sync");
    std::vector<CfgFrame> out;
    for (const auto &e : standin::read_journal(kJournalPath)) {
        if (e.kind != "frame" || e.fields.size() != 4) continue;
        CfgFrame f;
        f.pid = std::stoi(e.fields[0]);
        f.type = std::stoi(e.fields[1]);
        f.len = std::stoi(e.fields[2]);
        f.payload = standin::unhex(e.fields[3]);
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<std::vector<std::string>> CfgMgrStandin::journal(const std::string &kind) {
    command("sync");
    std::vector<std::vector<std::string>> out;
    for (auto &e : standin::read_journal(kJournalPath))
        if (e.kind == kind) out.push_back(std::move(e.fields));
    return out;
}

const uint8_t *CfgMgrStandin::store() {
    if (store_) return store_;
    // Size 0 and no flags look up an existing segment and never create one.
    int id = shmget(ftok(standin::kKeyPath, standin::kStoreKeyId), 0, 0);
    if (id < 0) throw std::runtime_error("no configuration store");
    void *at = shmat(id, nullptr, SHM_RDONLY);
    // shmat reports failure as -1, not as a null pointer.
    if (at == reinterpret_cast<void *>(-1)) throw std::runtime_error("cannot attach the store");
    store_ = static_cast<const uint8_t *>(at);
    return store_;
}

// Slots run from 0 to slots - 1. The result is a copy, so later changes in the store do not show
// in it.
std::vector<uint8_t> CfgMgrStandin::region(const std::string &name, int slot) {
    const standin::Region *r = standin::find_region(name);
    if (!r || slot < 0 || slot >= r->slots) throw std::runtime_error("no store region " + name);
    const uint8_t *p = store() + standin::store_offset(*r, slot, 0);
    return {p, p + r->size};
}

int32_t CfgMgrStandin::i32(const std::string &name, int slot, size_t offset) {
    auto bytes = region(name, slot);
    // The whole value must fit: in a 16-byte region the last valid offset is 12.
    if (offset + 4 > bytes.size()) throw std::runtime_error("offset outside " + name);
    uint32_t v = static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                 static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                 static_cast<uint32_t>(bytes[offset + 3]) << 24;
    int32_t s;
    memcpy(&s, &v, sizeof s);
    return s;
}

uint16_t CfgMgrStandin::u16(const std::string &name, int slot, size_t offset) {
    auto bytes = region(name, slot);
    if (offset + 2 > bytes.size()) throw std::runtime_error("offset outside " + name);
    // Low byte first: 34 12 in hex gives 0x1234.
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::string fixture_path(const std::string &name) {
    // The sandbox's root is a copy-on-write view of the machine's, so the
    // source tree is where it was built from.
    return std::string(HANDSET_SOURCE_DIR) + "/" + name;
}

}  // namespace testbed
