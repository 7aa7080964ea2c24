// The GUI process of the simulated handset, as far as the library meets it:
//
//  - creates the GUI block (shared memory and semaphore key 1, 271292 bytes),
//    fills the phrase dictionary from a phrase file and builds its indexes,
//    and on request writes localized texts or any slot into it;
//  - holds the GUI FIFO "/var/tmp/XMLMSG" open and journals every message it
//    reads, raw and decoded (with the dynamic card from the block, the XML
//    object file's contents);
//  - reads HTTP POST requests on "/var/tmp/POSTMSG", journals them with the
//    two POST texts from the block and the reply FIFO's mode, and answers on
//    "/var/tmp/RESPMSG" as a script says.
//
//   gui-standin [--journal FILE] [--phrases FILE] [--localized FILE]
//               [--script FILE] [--control FIFO]
//
// Phrase and localized files hold "ID<tab>TEXT" lines, TEXT escaped as in
// the journal. The script holds one line per request, used in turn:
//   reply<tab>RESULT<tab>TEXT            reply RESULT with TEXT
//   file<tab>RESULT<tab>PATH<tab>CONTENT write CONTENT to PATH, reply with PATH
//   split<tab>MS<tab>RESULT<tab>TEXT     reply RESULT with TEXT, pausing MS
//                                        milliseconds after the first 12 bytes
//   silent                               no reply
// Control lines on the control FIFO (default "/var/tmp/testbed-gui"), each
// acknowledged with "ack<tab>LINE" in the journal:
//   localized<tab>FILE
//   slot<tab>N<tab>ID<tab>ENGLISH<tab>LOCALIZED   write slot N and index it
//   fill<tab>N<tab>ID<tab>ENGLISH<tab>LOCALIZED   write slot N, indexes untouched
//   poke<tab>OFFSET<tab>HEX   script<tab>FILE   quit (removes block and FIFOs)
//
// Journal lines (fields tab-separated; text escaped with \\ \t \n \xHH):
//   ready
//   XMLMSG <tab> TYPE <tab> FRAME-HEX [<tab> NAME=VALUE ...]
//   POSTMSG <tab> KIND <tab> FRAME-HEX <tab> text=.. <tab> text1=.. <tab> text2=..
//   reply <tab> mode=0660 <tab> result=R <tab> text=..     (or: reply <tab> none)
//   bad-frame <tab> FIFO <tab> HEX
//
// Written from the block's and the messages' layout alone, with offsets of
// its own: it shares no header with the library.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/common/journal_file.h"
#include "testbed/common/journal_text.h"
#include "testbed/common/shared_block.h"

namespace {

using testbed::text::escape;
using testbed::text::unescape;

std::string hex(const unsigned char *p, size_t n) {
    return testbed::text::hex({reinterpret_cast<const char *>(p), n});
}

// The GUI block, by offset.
constexpr int kKey = 1;
constexpr size_t kBlockSize = 271292;
constexpr size_t kCard = 1169, kKeyCard = 17553;
constexpr size_t kSlots = 21652, kSlotSize = 148, kSlotCount = 1500;
constexpr size_t kSlotEnglish = 0, kSlotId = 48, kSlotLocalized = 52;
constexpr size_t kEnglishLen = 48, kLocalizedLen = 96;
constexpr size_t kPostText1 = 243652, kPostText2 = 243684, kPostTextLen = 32;
constexpr size_t kIdIndex = 243716, kIdBuckets = 8192;
constexpr size_t kTextBuckets = 260100, kTextBucketCount = 4096;
constexpr size_t kTextChains = 268292;
constexpr uint16_t kEmpty = 0xFFFF;

// The status prompt, by offset.
constexpr size_t kPromptKind = 0, kPromptLevel = 1, kPromptDuration = 2, kPromptParam = 4,
                 kPromptFlags = 8, kPromptText = 12, kPromptTextLen = 96, kPromptSize = 112;

constexpr const char *kGuiFifo = "/var/tmp/XMLMSG";
constexpr const char *kPostFifo = "/var/tmp/POSTMSG";
constexpr const char *kReplyFifo = "/var/tmp/RESPMSG";
constexpr size_t kMaxFrame = 1 << 20;

volatile sig_atomic_t stopping = 0;
unsigned char *block = nullptr;
int semid = -1;
std::string journal_path = "/var/log/testbed/gui";
std::vector<std::string> script;
size_t script_next = 0;

// --- text ------------------------------------------------------------------

std::vector<std::string> split_tabs(const std::string &line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

// A NUL-terminated text within a field of n bytes.
std::string field_text(const unsigned char *p, size_t n) {
    return std::string(reinterpret_cast<const char *>(p),
                       strnlen(reinterpret_cast<const char *>(p), n));
}

void journal(const std::string &line) { testbed::text::append_line(journal_path, line); }

uint32_t le32(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void put16(unsigned char *p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// --- the block ---------------------------------------------------------------

void lock(int delta) {
    testbed::block::lock(semid, delta);
}

bool create_block() {
    block = testbed::block::create(kKey, kBlockSize, semid, "gui-standin");
    return block != nullptr;
}

void remove_block() {
    testbed::block::remove(kKey);
}

unsigned char *slot_at(size_t n) {
    return block + kSlots + kSlotSize * n;
}
int32_t slot_id(size_t n) {
    return static_cast<int32_t>(le32(slot_at(n) + kSlotId));
}
std::string slot_english(size_t n) {
    return field_text(slot_at(n) + kSlotEnglish, kEnglishLen);
}
unsigned char *id_bucket(uint32_t id) {
    return block + kIdIndex + 2 * (id & (kIdBuckets - 1));
}
unsigned char *text_bucket(uint32_t hash) {
    return block + kTextBuckets + 2 * (hash & (kTextBucketCount - 1));
}
unsigned char *chain(size_t n) {
    return block + kTextChains + 2 * n;
}

uint32_t text_hash(const std::string &text) {
    uint32_t h = 0;
    for (unsigned char c : text) h = h * 33 + c;
    return h;
}

void reset_indexes() {
    memset(block + kIdIndex, 0xFF, 2 * kIdBuckets);
    memset(block + kTextBuckets, 0xFF, 2 * kTextBucketCount);
    memset(block + kTextChains, 0xFF, 2 * kSlotCount);
}

void index_slot(size_t n) {
    int32_t id = slot_id(n);
    if (id == 0) return;
    put16(id_bucket(static_cast<uint32_t>(id)), static_cast<uint16_t>(n));
    std::string english = slot_english(n);
    if (english.empty()) return;
    unsigned char *head = text_bucket(text_hash(english));
    for (uint16_t s = le16(head), steps = 0; s != kEmpty && s < kSlotCount && steps < kSlotCount;
         s = le16(chain(s)), ++steps)
        if (s == n) return;
    put16(chain(n), le16(head));
    put16(head, static_cast<uint16_t>(n));
}

void unindex_slot(size_t n) {
    int32_t id = slot_id(n);
    if (id == 0) return;
    unsigned char *bucket = id_bucket(static_cast<uint32_t>(id));
    if (le16(bucket) == n) put16(bucket, kEmpty);
    std::string english = slot_english(n);
    if (english.empty()) return;
    unsigned char *link = text_bucket(text_hash(english));
    for (size_t steps = 0; le16(link) != kEmpty && le16(link) < kSlotCount && steps < kSlotCount;
         ++steps) {
        if (le16(link) == n) {
            put16(link, le16(chain(n)));
            put16(chain(n), kEmpty);
            return;
        }
        link = chain(le16(link));
    }
}

void write_slot(size_t n, int32_t id, const std::string &english, const std::string &localized) {
    unsigned char *s = slot_at(n);
    memset(s, 0, kSlotSize);
    memcpy(s + kSlotEnglish, english.data(), std::min(english.size(), kEnglishLen));
    put32(s + kSlotId, static_cast<uint32_t>(id));
    memcpy(s + kSlotLocalized, localized.data(), std::min(localized.size(), kLocalizedLen));
}

std::vector<std::pair<int32_t, std::string>> read_phrase_file(const std::string &path) {
    std::vector<std::pair<int32_t, std::string>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.emplace_back(static_cast<int32_t>(strtol(line.substr(0, tab).c_str(), nullptr, 10)),
                         unescape(line.substr(tab + 1)));
    }
    return out;
}

void load_phrases(const std::string &path) {
    auto phrases = read_phrase_file(path);
    lock(-1);
    reset_indexes();
    for (size_t n = 0; n < phrases.size() && n < kSlotCount; ++n) {
        write_slot(n, phrases[n].first, phrases[n].second, "");
        index_slot(n);
    }
    lock(+1);
}

void load_localized(const std::string &path) {
    auto texts = read_phrase_file(path);
    lock(-1);
    for (const auto &[id, text] : texts) {
        for (size_t n = 0; n < kSlotCount; ++n) {
            if (slot_id(n) != id) continue;
            unsigned char *field = slot_at(n) + kSlotLocalized;
            memset(field, 0, kLocalizedLen);
            memcpy(field, text.data(), std::min(text.size(), kLocalizedLen));
        }
    }
    lock(+1);
}

// --- FIFOs -------------------------------------------------------------------

int make_fifo(const char *path, mode_t mode) {
    unlink(path);
    mode_t old = umask(0);
    int rc = mkfifo(path, mode);
    umask(old);
    if (rc < 0) {
        perror(path);
        return -1;
    }
    return open(path, O_RDWR | O_NONBLOCK);
}

struct Reader {
    const char *name;
    int fd = -1;
    std::string pending;
};

// Whole frames out of what a FIFO gave so far.
template <typename Handle>
void drain(Reader &r, Handle handle) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(r.fd, buf, sizeof buf);
        if (n <= 0) break;
        r.pending.append(buf, static_cast<size_t>(n));
    }
    while (r.pending.size() >= 8) {
        const auto *p = reinterpret_cast<const unsigned char *>(r.pending.data());
        int32_t count = static_cast<int32_t>(le32(p + 4));
        if (count < 0 || static_cast<size_t>(count) * 4 + 8 > kMaxFrame) {
            journal(std::string("bad-frame\t") + r.name + "\t" + hex(p, r.pending.size()));
            r.pending.clear();
            return;
        }
        size_t size = 8 + 4 * static_cast<size_t>(count);
        if (r.pending.size() < size) return;
        handle(p, size);
        r.pending.erase(0, size);
    }
}

std::string payload_text(const unsigned char *frame, size_t size) {
    return field_text(frame + 8, size - 8);
}

void on_gui_message(const unsigned char *frame, size_t size) {
    int32_t type = static_cast<int32_t>(le32(frame));
    std::string line = "XMLMSG\t" + std::to_string(type) + "\t" + hex(frame, size);
    const unsigned char *payload = frame + 8;
    size_t words = (size - 8) / 4;
    if (type == 63 && size - 8 >= kPromptSize) {
        char buf[160];
        snprintf(buf, sizeof buf, "\tkind=%u\tlevel=%u\tduration=%u\tparam=0x%x\tflags=0x%x",
                 payload[kPromptKind], payload[kPromptLevel], le16(payload + kPromptDuration),
                 le32(payload + kPromptParam), le32(payload + kPromptFlags));
        line += buf;
        line += "\ttext=" + escape(field_text(payload + kPromptText, kPromptTextLen));
    } else if (type == 53 && words == 0) {
        lock(-1);
        line += "\tcard=" + escape(field_text(block + kCard, kKeyCard - kCard));
        lock(+1);
    } else if (type == 65 && words == 0) {
        line += "\taudio-path";
    } else if (words == 0) {
        lock(-1);
        line += "\tkeycard=" + escape(field_text(block + kKeyCard, 4096));
        lock(+1);
    } else {
        std::string text = payload_text(frame, size);
        line += "\ttext=" + escape(text);
        if (type == 66) {
            std::ifstream in(text, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            line += "\tfile=" + escape(content.str());
        }
    }
    journal(line);
}

// Writes bytes whole, waiting while the reader has not made room.
void write_whole(int fd, const char *data, size_t size) {
    size_t off = 0;
    while (off < size) {
        ssize_t n = write(fd, data + off, size - off);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            usleep(1000);
            continue;
        }
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
}

// The reply frame; pause_ms > 0 cuts it after its first word and sends the
// rest that much later, as a GUI held up half-way through its write would.
void send_reply(int32_t result, const std::string &text, int pause_ms = 0) {
    struct stat st;
    if (lstat(kReplyFifo, &st) < 0 || !S_ISFIFO(st.st_mode)) {
        journal("reply\tno-fifo");
        return;
    }
    char mode[16];
    snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    int fd = open(kReplyFifo, O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        journal(std::string("reply\tmode=") + mode + "\topen failed: " + strerror(errno));
        return;
    }
    size_t words = text.size() / 4 + 1;  // NUL-terminated, zero-padded
    std::string frame(8 + 4 * words, '\0');
    auto *p = reinterpret_cast<unsigned char *>(frame.data());
    put32(p, static_cast<uint32_t>(result));
    put32(p + 4, static_cast<uint32_t>(words));
    memcpy(p + 8, text.data(), text.size());
    size_t first = pause_ms > 0 ? 12 : frame.size();
    write_whole(fd, frame.data(), first);
    if (first < frame.size()) {
        usleep(static_cast<useconds_t>(pause_ms) * 1000);
        write_whole(fd, frame.data() + first, frame.size() - first);
    }
    close(fd);
    journal(std::string("reply\tmode=") + mode + "\tresult=" + std::to_string(result) +
            "\ttext=" + escape(text));
}

void on_post_request(const unsigned char *frame, size_t size) {
    int32_t kind = static_cast<int32_t>(le32(frame));
    lock(-1);
    std::string text1 = field_text(block + kPostText1, kPostTextLen);
    std::string text2 = field_text(block + kPostText2, kPostTextLen);
    lock(+1);
    journal("POSTMSG\t" + std::to_string(kind) + "\t" + hex(frame, size) +
            "\ttext=" + escape(payload_text(frame, size)) + "\ttext1=" + escape(text1) +
            "\ttext2=" + escape(text2));
    if (script_next >= script.size()) {
        journal("reply\tnone");
        return;
    }
    auto step = split_tabs(script[script_next++]);
    if (step.size() >= 3 && step[0] == "reply") {
        send_reply(static_cast<int32_t>(strtol(step[1].c_str(), nullptr, 10)), unescape(step[2]));
    } else if (step.size() >= 4 && step[0] == "split") {
        send_reply(static_cast<int32_t>(strtol(step[2].c_str(), nullptr, 10)), unescape(step[3]),
                   static_cast<int>(strtol(step[1].c_str(), nullptr, 10)));
    } else if (step.size() >= 4 && step[0] == "file") {
        std::ofstream(step[2], std::ios::binary) << unescape(step[3]);
        send_reply(static_cast<int32_t>(strtol(step[1].c_str(), nullptr, 10)), step[2]);
    } else {
        journal("reply\tnone");
    }
}

void load_script(const std::string &path) {
    script.clear();
    script_next = 0;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) script.push_back(line);
}

// --- control -------------------------------------------------------------------

void on_control(const std::string &line) {
    auto f = split_tabs(line);
    if (f.empty()) return;
    if (f[0] == "localized" && f.size() == 2) {
        load_localized(f[1]);
    } else if ((f[0] == "slot" || f[0] == "fill") && f.size() == 5) {
        size_t n = strtoul(f[1].c_str(), nullptr, 10);
        bool indexed = f[0] == "slot";
        if (n < kSlotCount) {
            lock(-1);
            if (indexed) unindex_slot(n);
            write_slot(n, static_cast<int32_t>(strtol(f[2].c_str(), nullptr, 10)), unescape(f[3]),
                       unescape(f[4]));
            if (indexed) index_slot(n);
            lock(+1);
        }
    } else if (f[0] == "poke" && f.size() == 3) {
        size_t offset = strtoul(f[1].c_str(), nullptr, 10);
        lock(-1);
        for (size_t i = 0; i + 1 < f[2].size() && offset < kBlockSize; i += 2, ++offset)
            block[offset] =
                static_cast<unsigned char>(strtol(f[2].substr(i, 2).c_str(), nullptr, 16));
        lock(+1);
    } else if (f[0] == "script" && f.size() == 2) {
        load_script(f[1]);
    } else if (f[0] == "quit") {
        stopping = 1;
    }
    journal("ack\t" + escape(line));
}

void on_stop(int) {
    stopping = 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::string phrases, localized, control = "/var/tmp/testbed-gui";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--journal")
            journal_path = argv[i + 1];
        else if (opt == "--phrases")
            phrases = argv[i + 1];
        else if (opt == "--localized")
            localized = argv[i + 1];
        else if (opt == "--script")
            load_script(argv[i + 1]);
        else if (opt == "--control")
            control = argv[i + 1];
        else {
            fprintf(stderr, "gui-standin: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    signal(SIGTERM, on_stop);
    signal(SIGINT, on_stop);
    signal(SIGPIPE, SIG_IGN);

    if (!create_block()) return 1;
    lock(-1);
    reset_indexes();
    lock(+1);
    if (!phrases.empty()) load_phrases(phrases);
    if (!localized.empty()) load_localized(localized);

    Reader gui{"XMLMSG", make_fifo(kGuiFifo, 0666)};
    Reader post{"POSTMSG", make_fifo(kPostFifo, 0666)};
    int ctl = make_fifo(control.c_str(), 0600);
    if (gui.fd < 0 || post.fd < 0 || ctl < 0) return 1;
    std::string ctl_pending;
    journal("ready");

    while (!stopping) {
        pollfd fds[3] = {{gui.fd, POLLIN, 0}, {post.fd, POLLIN, 0}, {ctl, POLLIN, 0}};
        if (poll(fds, 3, 200) <= 0) continue;
        if (fds[0].revents & POLLIN) drain(gui, on_gui_message);
        if (fds[1].revents & POLLIN) drain(post, on_post_request);
        if (fds[2].revents & POLLIN) {
            char buf[4096];
            ssize_t n;
            while ((n = read(ctl, buf, sizeof buf)) > 0)
                ctl_pending.append(buf, static_cast<size_t>(n));
            for (size_t nl; !stopping && (nl = ctl_pending.find('\n')) != std::string::npos;) {
                std::string line = ctl_pending.substr(0, nl);
                ctl_pending.erase(0, nl + 1);
                on_control(line);
            }
        }
    }
    remove_block();
    unlink(kGuiFifo);
    unlink(kPostFifo);
    unlink(control.c_str());
    return 0;
}
