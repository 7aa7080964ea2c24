// The test side of the GUI stand-in (testbed/peers/gui): starts it with a
// phrase table, drives it through its control FIFO and reads its journal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One journal line of the stand-in: what it read or did.
struct GuiEntry {
    std::string what;                 // "XMLMSG", "POSTMSG", "reply", "ack", "bad-frame", "ready"
    std::vector<std::string> fields;  // the fields after "what", unescaped
    std::map<std::string, std::string> named;  // the NAME=VALUE fields among them
    int type() const;                          // XMLMSG type or POSTMSG kind; -1 for other lines
    std::string frame() const;                 // the frame's bytes as read (XMLMSG, POSTMSG)
    std::string at(const std::string &name) const;  // a named field, "" when absent
};

using Phrases = std::vector<std::pair<int32_t, std::string>>;

class GuiStandin {
  public:
    struct Options {
        Phrases phrases;                  // loaded into slots 0.. in this order
        Phrases localized;                // translations by id
        std::vector<std::string> script;  // HTTP POST answers, see the stand-in
    };

    // Starts the stand-in and waits until its block and FIFOs stand.
    explicit GuiStandin(const Options &options);
    GuiStandin(const GuiStandin &) = delete;
    GuiStandin &operator=(const GuiStandin &) = delete;
    ~GuiStandin();

    // Sends one control line and waits for its acknowledgement.
    void control(const std::string &line);
    void localize(const Phrases &texts);
    // Writes a slot and indexes it as the GUI process does.
    void set_slot(int slot, int32_t id, std::string_view english, std::string_view localized);
    // Writes a slot and leaves the indexes alone, for the library to index.
    void fill_slot(int slot, int32_t id, std::string_view english, std::string_view localized);
    void poke(size_t offset, const std::string &bytes);
    void script(const std::vector<std::string> &lines);
    // Ends it the orderly way: the block and the FIFOs go with it.
    void quit();

    // Journal entries since the start (or since mark()).
    std::vector<GuiEntry> entries() const;
    size_t mark() const { return entries().size(); }
    std::vector<GuiEntry> since(size_t mark, std::string_view what = {}) const;
    // Waits until count entries of the kind (XMLMSG, POSTMSG, reply) follow mark.
    bool wait_for(size_t mark, std::string_view what, size_t count = 1,
                  Duration timeout = 5000ms) const;

    static std::string escape(std::string_view text);

    // A copy of the whole GUI block as it stands (empty when there is none),
    // read without its lock: for checking bytes at their offsets.
    static std::string block_bytes();
    static unsigned u16_at(const std::string &bytes, size_t offset);

  private:
    std::string dir_;
    std::string journal_;
    Child child_;
    unsigned files_ = 0;
    std::string write_phrase_file(const Phrases &phrases);
    std::string write_lines(const std::vector<std::string> &lines);
};

}  // namespace testbed
