#include "testbed/lib/gui_standin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testbed/common/journal_text.h"
#include "testbed/common/shared_block.h"

namespace testbed {

namespace {

// A fixed path, not one under dir_, so every GuiStandin object writes to the same FIFO.
constexpr const char *kControl = "/var/tmp/testbed-gui";

}  // namespace

int GuiEntry::type() const {
    if ((what == "XMLMSG" || what == "POSTMSG") && !fields.empty()) return std::stoi(fields[0]);
    return -1;
}

std::string GuiEntry::frame() const {
    if ((what == "XMLMSG" || what == "POSTMSG") && fields.size() > 1) return text::unhex(fields[1]);
    return {};
}

std::string GuiEntry::at(const std::string &name) const {
    auto it = named.find(name);
    return it == named.end() ? std::string() : it->second;
}

std::string GuiStandin::escape(std::string_view bytes) {
    return text::escape(bytes);
}

std::string GuiStandin::block_bytes() {
    return block::copy(1, 271292);
}

unsigned GuiStandin::u16_at(const std::string &bytes, size_t offset) {
    // Low byte first: the bytes 0x34 0x12 give 0x34 | 0x1200 = 0x1234. at() throws when the offset
    // runs past the end, which also covers an empty block.
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes.at(offset + i)); };
    return b(0) | (b(1) << 8);
}

GuiStandin::GuiStandin(const Options &options) {
    char tmpl[] = "/var/tmp/testbed-gui.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    journal_ = dir_ + "/journal";
    std::vector<std::string> argv = {program("gui-standin"), "--journal", journal_};
    if (!options.phrases.empty()) {
        argv.push_back("--phrases");
        argv.push_back(write_phrase_file(options.phrases));
    }
    if (!options.localized.empty()) {
        argv.push_back("--localized");
        argv.push_back(write_phrase_file(options.localized));
    }
    if (!options.script.empty()) {
        argv.push_back("--script");
        argv.push_back(write_lines(options.script));
    }
    child_ = Child::spawn(argv);
    // The wait also ends when the child dies, so a failed start does not use up the ten seconds.
    // The second look at the journal then tells a dead child from a ready one.
    if (!wait_until([&] { return !since(0, "ready").empty() || !child_.running(); }, 10000ms) ||
        since(0, "ready").empty())
        throw std::runtime_error("the GUI stand-in did not come up");
}

GuiStandin::~GuiStandin() = default;

std::string GuiStandin::write_phrase_file(const Phrases &phrases) {
    std::string content;
    for (const auto &[id, text] : phrases)
        content += std::to_string(id) + "\t" + escape(text) + "\n";
    // The counter is shared with write_lines() and never reused, so a new file does not overwrite
    // one handed over earlier: two files at the start are file0 and file1, and the next localize()
    // writes file2.
    std::string path = dir_ + "/file" + std::to_string(files_++);
    write_file(path, content);
    return path;
}

std::string GuiStandin::write_lines(const std::vector<std::string> &lines) {
    std::string content;
    for (const auto &l : lines) content += l + "\n";
    std::string path = dir_ + "/file" + std::to_string(files_++);
    write_file(path, content);
    return path;
}

void GuiStandin::control(const std::string &line) {
    // Taken before the write; taken after it, a quick "ack" could already lie behind the mark and
    // the wait would time out.
    size_t from = mark();
    // With O_NONBLOCK the open fails at once when nobody reads the FIFO; without it the test would
    // hang here.
    int fd = open(kControl, O_WRONLY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("the GUI stand-in's control FIFO is not open");
    std::string l = line + "\n";
    bool whole = write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    close(fd);
    if (!whole || !wait_for(from, "ack"))
        throw std::runtime_error("the GUI stand-in did not acknowledge: " + line);
}

void GuiStandin::localize(const Phrases &texts) {
    control("localized\t" + write_phrase_file(texts));
}

void GuiStandin::set_slot(int slot, int32_t id, std::string_view english,
                          std::string_view localized) {
    control("slot\t" + std::to_string(slot) + "\t" + std::to_string(id) + "\t" + escape(english) +
            "\t" + escape(localized));
}

void GuiStandin::fill_slot(int slot, int32_t id, std::string_view english,
                           std::string_view localized) {
    control("fill\t" + std::to_string(slot) + "\t" + std::to_string(id) + "\t" + escape(english) +
            "\t" + escape(localized));
}

void GuiStandin::poke(size_t offset, const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        // High half first: 0x3f becomes "3f". The unsigned loop variable keeps c >> 4 within 0..15
        // for bytes from 0x80 up.
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    control("poke\t" + std::to_string(offset) + "\t" + hex);
}

void GuiStandin::script(const std::vector<std::string> &lines) {
    control("script\t" + write_lines(lines));
}

void GuiStandin::quit() {
    control("quit");
    child_.wait();
}

std::vector<GuiEntry> GuiStandin::entries() const {
    std::vector<GuiEntry> out;
    std::string content = read_file(journal_);
    size_t pos = 0;
    // Only lines ended by a newline count; a tail still being written is left for the next call.
    // An empty line still makes an entry, so marks count lines.
    for (size_t nl; (nl = content.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        std::string_view line(content.data() + pos, nl - pos);
        GuiEntry e;
        size_t start = 0;
        bool first = true;
        for (;;) {
            size_t tab = line.find('\t', start);
            std::string_view field =
                line.substr(start, tab == std::string_view::npos ? tab : tab - start);
            if (first) {
                e.what = std::string(field);
                first = false;
            } else {
                std::string value = journal_unescape(field);
                size_t eq = field.find('=');
                // The '=' is looked for in the escaped text. Outside "reply" lines the first two
                // fields are positional, so an '=' there names nothing: in "XMLMSG", "5", "3d",
                // "A=1" only the last is named. In a "reply" line any field may be. A named field
                // also stays in fields, in its place.
                if (eq != std::string_view::npos &&
                    e.fields.size() >= (e.what == "reply" ? 0u : 2u))
                    e.named[std::string(field.substr(0, eq))] =
                        journal_unescape(field.substr(eq + 1));
                e.fields.push_back(std::move(value));
            }
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<GuiEntry> GuiStandin::since(size_t mark, std::string_view what) const {
    auto all = entries();
    std::vector<GuiEntry> out;
    // The mark counts entries of all kinds, so it is applied before the filter. A mark past the
    // end gives an empty result.
    for (size_t i = mark; i < all.size(); ++i)
        if (what.empty() || all[i].what == what) out.push_back(std::move(all[i]));
    return out;
}

bool GuiStandin::wait_for(size_t mark, std::string_view what, size_t count,
                          Duration timeout) const {
    return wait_until([&] { return since(mark, what).size() >= count; }, timeout);
}

}  // namespace testbed
