#include "lib4619/gui/phrase_format.h"

#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "lib4619/gui/phrases.h"

namespace l4619::gui {

namespace {

size_t phrase_rows() {
    static const size_t rows = [] {
        size_t n = 0;
        while (guiPhrases[n].id != 0) ++n;
        return n;
    }();
    return rows;
}

bool one_of(char c, const char *set) {
    return c != '\0' && strchr(set, c) != nullptr;
}

// Steps over one conversion starting after its '%'. Returns the position
// after it, or npos when printf would read it other than as plain arguments
// in order (a positional "%1$d", "%n") or it is no conversion at all (a '%'
// that ends the text, an unknown letter).
size_t skip_conversion(std::string_view text, size_t pos) {
    auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
    auto number_or_star = [&] {
        if (at(pos) == '*')
            ++pos;
        else
            while (at(pos) >= '0' && at(pos) <= '9') ++pos;
    };
    while (one_of(at(pos), "-+ #0'")) ++pos;
    number_or_star();
    if (at(pos) == '$') return std::string_view::npos;
    if (at(pos) == '.') {
        ++pos;
        number_or_star();
    }
    while (one_of(at(pos), "hlLqjzt")) ++pos;
    if (!one_of(at(pos), "diouxXeEfFgGaAcspm")) return std::string_view::npos;
    return pos + 1;
}

// The conversions of a phrase, in order. A phrase has at most
// 95 characters, so at most 47 of them; ok is false when one is not plain.
struct Conversions {
    std::string_view conv[48];
    size_t count = 0;
    bool ok = true;

    explicit Conversions(std::string_view text) {
        for (size_t pos = 0; (pos = text.find('%', pos)) != std::string_view::npos;) {
            if (pos + 1 < text.size() && text[pos + 1] == '%') {
                pos += 2;
                continue;
            }
            size_t end = skip_conversion(text, pos + 1);
            if (end == std::string_view::npos || count == std::size(conv)) {
                ok = false;
                return;
            }
            conv[count++] = text.substr(pos, end - pos);
            pos = end;
        }
    }
};

}  // namespace

const char *builtin_phrase(int phraseId) noexcept {
    const PhraseRecord *first = guiPhrases, *last = guiPhrases + phrase_rows();
    const PhraseRecord *row = std::lower_bound(
        first, last, phraseId, [](const PhraseRecord &r, int id) { return r.id < id; });
    return row != last && row->id == phraseId ? row->text : nullptr;
}

bool same_conversions(const char *text, const char *reference) noexcept {
    if (!text || !reference) return false;
    Conversions a(text), b(reference);
    return a.ok && b.ok && std::equal(a.conv, a.conv + a.count, b.conv, b.conv + b.count);
}

const char *checked_format(int phraseId, const char *phrase) noexcept {
    if (!phrase || phrase[0] == '\0') return "";
    const char *builtin = builtin_phrase(phraseId);
    if (same_conversions(phrase, builtin ? builtin : "")) return phrase;
    syslog(LOG_ERR, "phrase %d: conversions differ from the English text, which is used\n",
           phraseId);
    return builtin ? builtin : "";
}

}  // namespace l4619::gui
