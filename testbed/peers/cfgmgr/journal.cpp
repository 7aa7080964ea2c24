/*
 * Writes events as tab-separated lines and turns such lines back into entries and readable
 * sentences. The Journal methods build their text and pass it to line, which ends and flushes it;
 * read_journal splits it again, with the first field as the kind. A payload travels as hex, which
 * unhex decodes before describe_frame puts it into words. Writer and readers share nothing but the
 * file's format, so a change to a line's fields has to be made on both sides.
 */
#include "testbed/peers/cfgmgr/journal.h"

#include <fstream>
#include <stdexcept>

#include "testbed/common/journal_text.h"

namespace standin {

Journal::Journal(const std::string &path) {
    out_ = fopen(path.c_str(), "w");
    if (!out_) throw std::runtime_error("cannot write the journal " + path);
}

Journal::~Journal() {
    if (out_) fclose(out_);
}

// The text must hold no newline, and its fields no tab, or read_journal would split it in the
// wrong place. The newline goes last because it marks the line as complete for a reader.
void Journal::line(const std::string &text) {
    fputs(text.c_str(), out_);
    fputc('\n', out_);
    fflush(out_);
}

void Journal::connect(pid_t pid) { line("connect\t" + std::to_string(pid)); }

void Journal::frame(pid_t pid, const Frame &f) {
    std::string_view bytes(reinterpret_cast<const char *>(f.payload.data()), f.payload.size());
    line("frame\t" + std::to_string(pid) + "\t" + std::to_string(f.type) + "\t" +
         std::to_string(f.len) + "\t" + testbed::text::hex(bytes));
}

void Journal::reply(pid_t pid, int32_t type, int32_t result) {
    line("reply\t" + std::to_string(pid) + "\t" + std::to_string(type) + "\t" +
         std::to_string(result));
}

void Journal::bad(pid_t pid, std::string_view reason) {
    line("bad\t" + std::to_string(pid) + "\t" + std::string(reason));
}

void Journal::close(pid_t pid) { line("close\t" + std::to_string(pid)); }

// Here what becomes the entry's kind, so callers pass a word that readers know: "hold" with 6
// gives the kind hold and the single field 6.
void Journal::section(std::string_view what, int n) {
    line(std::string(what) + "\t" + std::to_string(n));
}

void Journal::republish(pid_t pid, int32_t cls, const std::vector<int32_t> &words,
                        std::string_view result) {
    std::string list;
    for (int32_t w : words) list += (list.empty() ? "" : ",") + std::to_string(w);
    line("republish\t" + std::to_string(pid) + "\t" + std::to_string(cls) + "\t" + list + "\t" +
         std::string(result));
}

std::vector<JournalEntry> read_journal(const std::string &path) {
    std::vector<JournalEntry> entries;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        // getline sets eof when it runs out of input before finding a newline, so this last piece
        // is left out until a later read finds it whole.
        if (in.eof()) break;  // a line still being written
        std::vector<std::string> fields;
        size_t start = 0;
        // Empty fields are kept. A frame without payload ends in a tab and still yields an empty
        // fifth piece, so its entry has the four fields that readers check for. Even an empty line
        // yields one piece, which keeps front() valid.
        for (;;) {
            size_t tab = text.find('\t', start);
            fields.push_back(text.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        JournalEntry e;
        e.kind = fields.front();
        e.fields.assign(fields.begin() + 1, fields.end());
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<uint8_t> unhex(std::string_view hex) {
    std::string bytes = testbed::text::unhex(hex);
    // Converting each char to uint8_t keeps its bit pattern, so bytes from 0x80 up survive where
    // char is signed.
    return {bytes.begin(), bytes.end()};
}

namespace {

const char *event_name(int32_t code) {
    switch (code) {
        case 0: return "a network profile other than the selected one";
        case 2: return "WLAN profile";
        case 3: return "selected network profile";
        case 4: return "call-control (ZELP) settings";
        case 5: return "misc settings";
        case 7: return "syslog settings";
        case 8: return "UI settings";
        case 9: return "URL settings";
        case 10: return "security settings";
        case 11: return "wireless network record";
        case 13: return "USB settings";
        case 25: return "global mode settings";
        case 37: return "device-management settings";
        case 39: return "phone services";
        default: return "unknown";
    }
}

}  // namespace

std::string describe_frame(int32_t type, const std::vector<uint8_t> &payload) {
    Frame f;
    f.type = type;
    f.len = static_cast<int32_t>(payload.size());
    f.payload = payload;
    // Reads a text field of at most 128 bytes, stopping at a NUL or the payload's end. An offset
    // past the end gives an empty string, so short payloads need no check in the cases below.
    auto text_at = [&](size_t offset) {
        std::string s;
        for (size_t i = offset; i < payload.size() && i < offset + 128 && payload[i]; ++i)
            s += static_cast<char>(payload[i]);
        return s;
    };
    switch (type) {
        case 1:
        case 2: {
            std::string s = type == 1 ? "configuration changed notice" : "network settings changed notice";
            s += ": event " + std::to_string(f.word(0)) + " (" + event_name(f.word(0)) + ")";
            // Word 1 tells whether word 2 carries an argument: the words 2, 1, 3 give "event 2
            // (WLAN profile), argument 3". Words missing from a short payload read as 0, hence "no
            // argument".
            s += f.word(1) ? ", argument " + std::to_string(f.word(2)) : ", no argument";
            return s;
        }
        case 3: return "export request: text \"" + text_at(0) + "\", path \"" + text_at(128) + "\"";
        case 4: return "import request: text \"" + text_at(0) + "\", path \"" + text_at(128) + "\"";
        case 5: return "reset request: kind " + std::to_string(f.word(0));
        case 8: return "XML export request: path \"" + text_at(128) + "\"";
        case 9: return "XML import request: path \"" + text_at(128) + "\"";
        default: return "frame of unknown type " + std::to_string(type);
    }
}

}  // namespace standin
