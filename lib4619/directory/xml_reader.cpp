// Reading the XML exchange file. The files this reads are not always
// well-formed XML: the handset's own writer puts unquoted numbers in
// attributes (spddial=5) and never writes a declaration or a root element,
// and files made elsewhere follow that lead. A general XML parser would
// refuse them, so this is a small scanner of our own with the format's own
// rules: a token ends at a blank, a line end, '>' or '='; '<' and '/' open
// and close; a double-quoted part is taken as it stands; elements are
// matched by name only, never against their end tags.
//
// The text of an element (NICKNAME, TITLE, TEL, EMAIL, IMPP) is read whole,
// up to the next '<' on its line, blanks and '/' included, so what the
// writer wrote comes back as it was.
#include <set>
#include <string>

#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/exchange.h"

namespace l4619::directory {

namespace {

// Element and attribute ids (perdir_xml_parser_table).
enum : int {
    kNone = 0,
    kAddContact = 1,
    kUpdateContact = 2,
    kVCard = 100,
    kUid,
    kN,
    kFamily,
    kGiven,
    kNickname,
    kOrg,
    kOrgname,
    kTitle,
    kTel,
    kType,
    kSpddial,
    kDefTel,
    kPref,
    kAdr,
    kStreet,
    kLocality,
    kPcode,
    kRegion,
    kCountry,
    kEmail,
    kImpp
};

struct Name {
    std::string_view name;
    int id;
};
constexpr Name perdir_xml_parser_table[] = {{"addContact", kAddContact},
                                            {"updateContact", kUpdateContact},
                                            {"vCard", kVCard},
                                            {"uid", kUid},
                                            {"N", kN},
                                            {"Family", kFamily},
                                            {"Given", kGiven},
                                            {"NICKNAME", kNickname},
                                            {"ORG", kOrg},
                                            {"Orgname", kOrgname},
                                            {"TITLE", kTitle},
                                            {"TEL", kTel},
                                            {"type", kType},
                                            {"spddial", kSpddial},
                                            {"DEFTEL", kDefTel},
                                            {"PREF", kPref},
                                            {"ADR", kAdr},
                                            {"Street", kStreet},
                                            {"Locality", kLocality},
                                            {"Pcode", kPcode},
                                            {"Region", kRegion},
                                            {"Country", kCountry},
                                            {"EMAIL", kEmail},
                                            {"IMPP", kImpp}};

// Values of the type attribute (perdir_xml_enum_table).
enum : int { kTypeWork = 1, kTypeHome = 2, kTypeCell = 3, kTypeOther = 4, kTypeInternet = 5 };
constexpr Name perdir_xml_enum_table[] = {{"work", kTypeWork},   {"home", kTypeHome},
                                          {"cell", kTypeCell},   {"fax", kTypeOther},
                                          {"other", kTypeOther}, {"internet", kTypeInternet}};

constexpr unsigned kNoPhone = 3;  // the phone a TEL without a known type goes to
constexpr int kStackSize = 20;
constexpr size_t kTokenMax = 511, kDecodeBudget = 512;

template <size_t N>
int perdir_xml_match_tag(const Name (&table)[N], std::string_view name) {
    for (const Name &n : table)
        if (n.name == name) return n.id;
    return kNone;
}

unsigned perdir_xml_type_to_phone_type(int type) {
    switch (type) {
        case kTypeWork:
            return 0;
        case kTypeHome:
            return 1;
        case kTypeCell:
            return 2;
        default:
            return 3;
    }
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

bool line_end(char c) {
    return c == '\r' || c == '\n';
}

struct Token {
    std::string text;
    bool open = false, close = false, attribute = false, end = false, quoted = false;
    bool cut = false;  // longer than a token may be

    // Whether the token is worth handing on at all.
    bool counts() const { return !text.empty() || end || close || quoted; }
    // Empty again, keeping the text's buffer for the next token.
    void reset() {
        text.clear();
        open = close = attribute = end = quoted = cut = false;
    }
};

// Tokens of one line at a time; whether the scan is inside a tag carries
// over from line to line, since a tag may span lines.
class Scanner {
  public:
    void start(std::string_view line) {
        line_ = line;
        pos_ = 0;
    }
    bool next(Token &t) {
        while (pos_ < line_.size()) {
            t.reset();
            raw_.clear();
            if (in_tag_ || line_[pos_] == '<')
                tag_token(t);
            else
                text_token(t);
            char decoded[kDecodeBudget + 1];
            size_t n = xml_decode(decoded, raw_, kDecodeBudget);
            t.text.assign(decoded, n);
            if (t.counts()) return true;
        }
        return false;
    }

  private:
    void collect(Token &t, std::string_view chars) {
        size_t room = kTokenMax - raw_.size();
        if (chars.size() > room) t.cut = true;
        raw_.append(chars.substr(0, room));
    }

    // Inside a tag: names, attributes and their values.
    void tag_token(Token &t) {
        bool at_start = true;
        while (pos_ < line_.size()) {
            char c = line_[pos_];
            if (blank(c) || line_end(c) || c == '>') {
                ++pos_;
                t.end = true;
                if (c == '>') in_tag_ = false;
                return;
            }
            if (c == '=') {
                ++pos_;
                t.attribute = true;
                return;
            }
            if (c == '<' || c == '/') {
                if (!at_start) return;
                ++pos_;
                if (c == '<') {
                    t.open = true;
                    in_tag_ = true;
                } else {
                    t.close = true;
                }
                continue;
            }
            if (c == '"') {
                // Up to the closing quote, or the line's end when there is
                // none: a token never spans lines.
                t.quoted = true;
                size_t from = pos_ + 1;
                size_t to = line_.find('"', from);
                size_t stop = to == std::string_view::npos ? line_.find_first_of("\r\n", from) : to;
                if (stop == std::string_view::npos) stop = line_.size();
                collect(t, line_.substr(from, stop - from));
                pos_ = to == std::string_view::npos ? line_.size() : to + 1;
                return;
            }
            collect(t, std::string_view(&c, 1));
            at_start = false;
            ++pos_;
        }
    }

    // Between tags: the element's text, up to the next '<' or the line's end,
    // without the blanks around it.
    void text_token(Token &t) {
        size_t stop = line_.find_first_of("<\r\n", pos_);
        if (stop == std::string_view::npos) stop = line_.size();
        std::string_view text = line_.substr(pos_, stop - pos_);
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        collect(t, text);
        pos_ = stop;
        if (stop < line_.size() && line_end(line_[stop])) {
            ++pos_;
            t.end = true;
        }
    }

    std::string_view line_;
    size_t pos_ = 0;
    bool in_tag_ = false;
    std::string raw_;
};

// The reader's state: the stack of open elements, the field a value goes to,
// the type and phone of the element being read, and the contact so far.
class Reader {
  public:
    explicit Reader(ImportSink &sink) : sink_(sink) {}

    void take(const Token &t, unsigned line) {
        line_ = line;
        if (t.cut) problem("a text of more than 511 characters: the rest is left out");
        if (t.close) return close();
        if (t.open) return open(perdir_xml_match_tag(perdir_xml_parser_table, t.text), t.text);
        if (t.attribute) {
            field_ = perdir_xml_match_tag(perdir_xml_parser_table, t.text);
            if (field_ == kNone) unknown("attribute", t.text);
            return;
        }
        if (!t.text.empty()) store(t.text);
        if (t.end) field_ = stack_[depth_];
    }

    void finish(unsigned line) {
        line_ = line;
        for (int d = 1; d <= depth_; ++d)
            if (stack_[d] == kAddContact || stack_[d] == kUpdateContact) {
                problem("the file ends inside a contact: it is left out");
                return;
            }
    }

  private:
    void close() {
        if (depth_ > 0) {
            if (field_ == kAddContact || field_ == kUpdateContact) {
                sink_.contact(rec_, line_);
                rec_ = PerdirRecord{};
            }
            --depth_;
            field_ = stack_[depth_];
        }
        reset_type();
    }

    void open(int id, const std::string &name) {
        if (id == kNone) unknown("element", name);
        if (depth_ >= kStackSize - 1) return;
        stack_[++depth_] = id;
        field_ = id;
        reset_type();
    }

    void reset_type() {
        type_ = 0;
        phone_ = kNoPhone;
    }

    void store(std::string_view text) {
        switch (field_) {
            case kAddContact:
            case kUpdateContact:
                rec_ = PerdirRecord{};
                return;
            case kUid:
                return set_text(rec_.uid, text);
            case kFamily:
                return set_text(rec_.lastName, text);
            case kGiven:
                return set_text(rec_.firstName, text);
            case kNickname:
                return set_text(rec_.nickname, text);
            case kOrgname:
                return set_text(rec_.company, text);
            case kTitle:
                return set_text(rec_.jobTitle, text);
            case kTel:
                return set_text(rec_.phone[phone_], text);
            case kType:
                type_ = perdir_xml_match_tag(perdir_xml_enum_table, text);
                phone_ = perdir_xml_type_to_phone_type(type_);
                return;
            case kSpddial:
                return speed_dial(text);
            case kDefTel:
                rec_.defaultPhone = static_cast<uint16_t>(read_int(text));
                return;
            case kPref:
                if (read_int(text) > 0) rec_.defaultPhone = static_cast<uint16_t>(phone_);
                return;
            case kEmail:
                return set_text(rec_.email, text);
            case kImpp:
                return set_text(rec_.im, text);
            default:
                break;
        }
        // Only a home address is kept: the directory holds one address.
        if (type_ != kTypeHome) return;
        switch (field_) {
            case kStreet:
                return set_text(rec_.street, text);
            case kLocality:
                return set_text(rec_.city, text);
            case kPcode:
                return set_text(rec_.postalCode, text);
            case kRegion:
                return set_text(rec_.state, text);
            case kCountry:
                return set_text(rec_.country, text);
            default:
                return;
        }
    }

    // Speed dials 2 to 99 only: 1 is reserved, and the speed-dial walk ends
    // at 99. 0 is none.
    void speed_dial(std::string_view text) {
        int n = read_int(text);
        if (n >= 2 && n <= 99) {
            rec_.spddial[phone_] = static_cast<uint8_t>(n);
            return;
        }
        if (n != 0)
            problem("spddial \"" + std::string(text) + "\" is no speed dial 2 to 99: ignored");
    }

    // Each unknown name is told once per file: files made elsewhere may
    // carry elements of their own in every contact.
    void unknown(const char *what, const std::string &name) {
        if (name.empty() || !told_.insert(name).second) return;
        problem(std::string(what) + " \"" + name + "\" is not known: ignored");
    }

    void problem(const std::string &what) { sink_.problem(line_, what); }

    ImportSink &sink_;
    int stack_[kStackSize] = {};  // entry 0 stays kNone
    int depth_ = 0;
    int field_ = kNone;
    int type_ = 0;
    unsigned phone_ = kNoPhone;
    PerdirRecord rec_{};
    unsigned line_ = 0;
    std::set<std::string> told_;
};

}  // namespace

void xml_read(std::string_view text, ImportSink &sink) {
    Scanner scanner;
    Reader reader(sink);
    unsigned line = 0;
    Token t;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        size_t len = newline == std::string_view::npos ? text.size() : newline + 1;
        scanner.start(text.substr(0, len));
        text.remove_prefix(len);
        ++line;
        while (scanner.next(t)) reader.take(t, line);
    }
    reader.finish(line);
}

}  // namespace l4619::directory
