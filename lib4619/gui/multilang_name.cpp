// Names with phrase escapes, rewritten as UTF-8 for the display.
#include <algorithm>
#include <cstring>

#include "lib4619/gui/charset.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/text_convert.h"

namespace {

using l4619::gui::convert_char;
using l4619::gui::leads_pair;
using l4619::gui::sequence_length;
using l4619::gui::TableReader;

constexpr int kMaxLimit = 255;
constexpr unsigned char kEscape = 0x1E;      // 0x1E n: phrase n
constexpr unsigned char kHighEscape = 0x80;  // 0x80 n: phrase 100 + n
constexpr unsigned kPhraseEscapes = 100;     // n from 100 up is no phrase
constexpr size_t kRawEscapeBytes = 4;

// The rewritten name, limit bytes at most.
class Output {
  public:
    explicit Output(size_t limit) : limit_(limit) {}
    bool full() const { return used_ == limit_; }
    // Appends n bytes if they fit; false (nothing appended) when not.
    bool add(const char *bytes, size_t n) {
        if (n > limit_ - used_) return false;
        memcpy(buf_ + used_, bytes, n);
        used_ += n;
        return true;
    }
    void copy_to(char *name) {
        buf_[used_] = '\0';
        memcpy(name, buf_, used_ + 1);
    }

  private:
    char buf_[kMaxLimit + 1];
    size_t limit_;
    size_t used_ = 0;
};

// Copies a phrase's text sequence by sequence; false when one did not fit.
bool add_phrase(Output &out, int phrase_id) {
    char text[GUI_LOCALIZED_LEN];
    GUI_lookupPhraseByIndex(phrase_id, text);
    text[sizeof text - 1] = '\0';
    for (const char *p = text; *p != '\0';) {
        size_t n = static_cast<size_t>(sequence_length(p, strlen(p)));
        if (!out.add(p, n)) return false;
        p += n;
    }
    return true;
}

}  // namespace

extern "C" char *resolveMultiLangName(int isUtf8, char *name, int limit) noexcept {
    if (!name || name[0] == '\0') return name;
    limit = std::clamp(limit, 0, kMaxLimit);
    // name holds limit + 1 bytes: nothing past them is read, NUL or not.
    const size_t length = strnlen(name, static_cast<size_t>(limit) + 1);
    const auto *in = reinterpret_cast<const unsigned char *>(name);
    auto byte_at = [&](size_t i) -> unsigned { return i < length ? in[i] : 0; };

    const unsigned language = isUtf8 ? 0 : GUI_getLanguage();
    TableReader table;
    Output out(static_cast<size_t>(limit));
    for (size_t i = 0; i < length && !out.full();) {
        unsigned c = in[i];
        if (c == kEscape || c == kHighEscape) {
            unsigned n = byte_at(i + 1);
            if (n == 0) break;
            if (n >= kPhraseEscapes) {
                // Not a phrase: the escape and the next three bytes go through
                // as they are, as far as the name has them.
                size_t raw = std::min(kRawEscapeBytes, length - i);
                if (!out.add(name + i, raw)) break;
                i += raw;
                continue;
            }
            if (!add_phrase(out, static_cast<int>(c == kEscape ? n : kPhraseEscapes + n))) break;
            i += 2;
            continue;
        }
        if (c < 0x80) {
            if (!out.add(name + i, 1)) break;
            ++i;
            continue;
        }
        if (isUtf8) {
            size_t n = static_cast<size_t>(sequence_length(name + i, length - i));
            if (!out.add(name + i, n)) break;
            i += n;
            continue;
        }
        unsigned code = c;
        size_t taken = 1;
        if (byte_at(i + 1) != 0 && leads_pair(language, c)) {
            code = c << 8 | byte_at(i + 1);
            taken = 2;
        }
        char utf8[4];
        size_t n = static_cast<size_t>(convert_char(language, code, table.view(), utf8) - utf8);
        if (!out.add(utf8, n)) break;
        i += taken;
    }
    out.copy_to(name);
    return name;
}
