// Driving the configuration manager stand-in from an integration test: start
// it, steer it through its control socket, read what it journaled, and look
// at the store through the stand-in's own layout table.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// A frame the stand-in received, with its sender.
struct CfgFrame {
    pid_t pid = 0;
    int32_t type = 0;
    int32_t len = 0;
    std::vector<uint8_t> payload;
    int32_t word(size_t i) const;  // payload word i, 0 past the end
};

class CfgMgrStandin {
public:
    struct Options {
        std::vector<std::string> fixtures;  // loaded in order at start
        bool serve_socket = true;           // false: no /var/cfgmgr.sd
        int reply = 0;                      // result of replies at start
    };
    // Starts the stand-in and waits until it answers on its control socket.
    explicit CfgMgrStandin(const Options &options);
    CfgMgrStandin() : CfgMgrStandin(Options{}) {}
    // Kills it (SIGKILL); the store and its semaphores stay, as on the handset.
    ~CfgMgrStandin();

    pid_t pid() const { return child_.pid(); }
    // One control command; returns the reply line. Throws when the reply is
    // not "ok ...".
    std::string command(const std::string &line);
    void hold(int section) { command("hold " + std::to_string(section)); }
    void release(int section) { command("release " + std::to_string(section)); }
    void reply_with(int result) { command("reply " + std::to_string(result)); }
    // A fixture line (fixture.h of the stand-in): "netprofile[1] 4 i32 1".
    void set(const std::string &fixture_line) { command("set " + fixture_line); }
    void load(const std::string &fixture_path) { command("load " + fixture_path); }
    void clear() { command("clear"); }

    // Every frame received so far, after the stand-in has read everything
    // its clients sent.
    std::vector<CfgFrame> frames();
    // Journal lines of one kind ("reply", "bad", ...), fields only.
    std::vector<std::vector<std::string>> journal(const std::string &kind);

    // Bytes of a store region (names of the stand-in's layout table) read
    // straight from the segment, without a lock.
    std::vector<uint8_t> region(const std::string &name, int slot = 0);
    int32_t i32(const std::string &name, int slot, size_t offset);
    uint16_t u16(const std::string &name, int slot, size_t offset);

private:
    const uint8_t *store();
    Child child_;
    const uint8_t *store_ = nullptr;
};

// Where the test fixtures and the handset's fixture image are.
std::string fixture_path(const std::string &name);

}  // namespace testbed
