// Reading the comma-separated exchange file: a header row whose names give
// each column's meaning (a name is known by its beginning, letter case
// ignored, so "home phone 2" is still a home phone), then one contact a row.
// A quoted field may hold commas, doubled quotes and line breaks, so a row
// can span lines. A file whose first line holds keyed fields ("Name:Ann
// Lee, O-Num:100") has no header: every line is one contact.
#include <string>

#include "lib4619/directory/csv_columns.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/exchange.h"

namespace l4619::directory {

namespace {

constexpr unsigned kColumns = 256;  // column positions read; fields beyond are ignored
constexpr size_t kFieldMax = 255;   // characters of a field (csv_value)
constexpr unsigned kSpeedDialMax = 127;

// One field of a line at a time (perdir_csv_next_field). A field still open
// inside quotes when its line ends goes on with the next line: field then
// holds its beginning and a newline, and in_quotes is set.
class FieldReader {
  public:
    // true when a field is complete (in field); false when the line has no
    // more, or its last field goes on with the next line.
    bool next(std::string_view line, size_t &pos, std::string &field) {
        if (!in_quotes_ && pos >= line.size()) return false;
        if (!in_quotes_) {
            while (pos < line.size() && line[pos] == ' ') ++pos;
            if (pos < line.size() && line[pos] == '"') {
                in_quotes_ = true;
                ++pos;
            }
        }
        return in_quotes_ ? quoted(line, pos, field) : plain(line, pos, field);
    }
    bool in_quotes() const { return in_quotes_; }
    // A field still open when the text ended.
    void drop() { in_quotes_ = false; }
    bool cut() const { return cut_; }
    void clear_cut() { cut_ = false; }

  private:
    void store(std::string &field, char c) {
        if (field.size() < kFieldMax)
            field += c;
        else
            cut_ = true;
    }

    bool quoted(std::string_view line, size_t &pos, std::string &field) {
        while (pos < line.size()) {
            char c = line[pos++];
            if (c != '"') {
                store(field, c);
            } else if (pos < line.size() && line[pos] == '"') {
                store(field, '"');
                ++pos;
            } else {
                // The closing quote: whatever follows it up to the comma is
                // not part of the field.
                size_t comma = line.find(',', pos);
                pos = comma == std::string_view::npos ? line.size() : comma + 1;
                in_quotes_ = false;
                return true;
            }
        }
        store(field, '\n');
        return false;
    }

    bool plain(std::string_view line, size_t &pos, std::string &field) {
        while (pos < line.size()) {
            char c = line[pos++];
            if (c == ',') {
                while (!field.empty() && field.back() == ' ') field.pop_back();
                return true;
            }
            if (c != '\r' && c != '\n') store(field, c);
        }
        return true;  // the line's last field keeps its trailing blanks
    }

    bool in_quotes_ = false;
    bool cut_ = false;
};

// perdir_csv_field_name: the first name of the table that begins the text.
int perdir_csv_field_name(std::string_view text) {
    for (int type = 0; type < kCsvEnd; ++type) {
        size_t n = strlen(gDir_CSV_Names[type]);
        if (text.size() >= n && strncmpi(text.data(), gDir_CSV_Names[type], n) == 0) return type;
    }
    return kCsvUnknown;
}

enum class Group { none, business, home };

class Reader {
  public:
    explicit Reader(ImportSink &sink) : sink_(sink) {}

    void line(std::string_view text, unsigned number) {
        line_ = number;
        if (!fields_.in_quotes()) row_start_ = number;
        size_t pos = 0;
        while (fields_.next(text, pos, field_)) {
            take(field_);
            field_.clear();
            ++position_;
        }
        if (fields_.cut()) {
            problem("a field of more than 255 characters: the rest is left out");
            fields_.clear_cut();
        }
        end_of_line();
    }

    void finish() {
        if (!fields_.in_quotes()) return;
        fields_.drop();
        problem("the file ends inside a quoted field begun on line " + std::to_string(row_start_) +
                ": that row is left out");
    }

  private:
    void take(const std::string &field) {
        if (position_ >= kColumns) {
            if (position_ == kColumns) problem("more than 256 fields: the rest are ignored");
            return;
        }
        if (!header_seen_) return before_header(field);
        ++row_fields_;
        if (!field.empty()) store(ids_[position_], field);
    }

    void before_header(const std::string &field) {
        int type = perdir_csv_field_name(field);
        sink_.csv_field(position_, type, field);
        // A keyed field's value is what follows its name.
        std::string_view value = std::string_view(field);
        if (type >= kCsvKeyName) value.remove_prefix(strlen(gDir_CSV_Names[type]));
        switch (type) {
            case kCsvKeyName: {
                size_t space = value.find(' ');
                if (space == std::string_view::npos) {
                    set_text(rec_.lastName, value);
                } else {
                    set_text(rec_.firstName, value.substr(0, space));
                    set_text(rec_.lastName, value.substr(space + 1));
                }
                break;
            }
            case kCsvKeyWork:
                set_text(rec_.phone[0], value);
                break;
            case kCsvKeyHome:
                set_text(rec_.phone[1], value);
                break;
            case kCsvKeyCell:
                set_text(rec_.phone[2], value);
                break;
            case kCsvKeyEmail:
                set_text(rec_.email, value);
                break;
            default:
                ids_[position_] = static_cast<uint8_t>(type);
                if (type == kCsvUnknown && !keyed_ && !field.empty())
                    unknown_columns_ += " \"" + field + "\"";
                header_columns_ = position_ + 1;
                return;
        }
        keyed_ = true;
        ++row_fields_;
    }

    // The address group of a row is the one of its first address field.
    bool in_group(Group g) {
        if (group_ == Group::none) group_ = g;
        return group_ == g;
    }

    void store(int type, const std::string &text) {
        switch (type) {
            case kCsvUuid:
                return set_text(rec_.uid, text);
            case kCsvFirstName:
                return set_text(rec_.firstName, text);
            case kCsvLastName:
                return set_text(rec_.lastName, text);
            case kCsvNickname:
                return set_text(rec_.nickname, text);
            case kCsvCompany:
                return set_text(rec_.company, text);
            case kCsvJobTitle:
                return set_text(rec_.jobTitle, text);
            case kCsvHomePhone:
                return set_text(rec_.phone[1], text);
            case kCsvHomeSpeedDial:
                return speed_dial(1, type, text);
            case kCsvBusinessPhone:
                return set_text(rec_.phone[0], text);
            case kCsvBusinessSpeedDial:
                return speed_dial(0, type, text);
            case kCsvMobilePhone:
                return set_text(rec_.phone[2], text);
            case kCsvMobileSpeedDial:
                return speed_dial(2, type, text);
            case kCsvBusinessFax:
                return set_text(rec_.phone[3], text);
            case kCsvFaxSpeedDial:
                return speed_dial(3, type, text);
            case kCsvOtherPhone:
                other_ = text.substr(0, sizeof rec_.phone[3] - 1);
                return;
            case kCsvPrimaryPhone:
                primary_ = text.substr(0, sizeof rec_.phone[0] - 1);
                return;
            case kCsvEmail:
                return set_text(rec_.email, text);
            case kCsvIm:
                return set_text(rec_.im, text);
            default:
                break;
        }
        if (type >= kCsvBusinessStreet && type <= kCsvBusinessCountry) {
            if (in_group(Group::business)) address(type - kCsvBusinessStreet, text);
        } else if (type >= kCsvHomeStreet && type <= kCsvHomeCountry) {
            if (in_group(Group::home)) address(type - kCsvHomeStreet, text);
        }
    }

    // Street, city, state, postal code, country: the column order of both
    // groups.
    void address(int part, const std::string &text) {
        switch (part) {
            case 0:
                return set_text(rec_.street, text);
            case 1:
                return set_text(rec_.city, text);
            case 2:
                return set_text(rec_.state, text);
            case 3:
                return set_text(rec_.postalCode, text);
            default:
                return set_text(rec_.country, text);
        }
    }

    // A speed dial is one byte: anything but a whole number up to 127 would
    // bind some other number, so it is left out.
    void speed_dial(unsigned phone, int type, const std::string &text) {
        unsigned n;
        if (read_whole_number(text, n) && n <= kSpeedDialMax) {
            rec_.spddial[phone] = static_cast<uint8_t>(n);
            return;
        }
        problem(std::string(gDir_CSV_Names[type]) + " \"" + text +
                "\" is no speed dial 0 to 127: ignored");
    }

    void end_of_line() {
        if (!header_seen_ && !keyed_) return header_read();
        if (fields_.in_quotes()) return;  // the row goes on with the next line
        contact_read();
    }

    void header_read() {
        header_seen_ = true;
        if (fields_.in_quotes()) {
            fields_.drop();
            field_.clear();
            problem("the header ends inside a quoted field: it is left out");
        }
        if (!unknown_columns_.empty())
            problem("columns not known, their fields are ignored:" + unknown_columns_);
        bool known = false;
        for (unsigned f = 0; f < header_columns_; ++f) known |= ids_[f] != kCsvUnknown;
        if (!known) problem("the header names no column the directory keeps: no row can be read");
        next_row();
    }

    void contact_read() {
        if (row_fields_ == 0) return next_row();  // a blank line
        if (header_seen_ && row_fields_ != header_columns_ && position_ <= kColumns)
            problem("a row of " + std::to_string(row_fields_) + " fields under a header of " +
                    std::to_string(header_columns_));
        if (!primary_.empty())
            for (unsigned k = 0; k < PERDIR_PHONES; ++k)
                if (view(rec_.phone[k]) == primary_) {
                    rec_.defaultPhone = static_cast<uint16_t>(k);
                    break;
                }
        if (!other_.empty() && rec_.phone[3][0] == '\0') set_text(rec_.phone[3], other_);
        sink_.contact(rec_, line_);
        next_row();
    }

    void next_row() {
        rec_ = PerdirRecord{};
        primary_.clear();
        other_.clear();
        group_ = Group::none;
        position_ = 0;
        row_fields_ = 0;
    }

    void problem(const std::string &what) { sink_.problem(line_, what); }

    ImportSink &sink_;
    FieldReader fields_;
    std::string field_;
    uint8_t ids_[kColumns] = {};  // csv_field_ids: the column type of each position
    unsigned header_columns_ = 0;
    std::string unknown_columns_;
    bool header_seen_ = false, keyed_ = false;
    PerdirRecord rec_{};
    std::string primary_, other_;
    Group group_ = Group::none;
    unsigned position_ = 0;    // of the next field in its row
    unsigned row_fields_ = 0;  // fields of the row that went to the contact
    unsigned line_ = 0, row_start_ = 0;
};

}  // namespace

void csv_read(std::string_view text, ImportSink &sink) {
    Reader reader(sink);
    unsigned line = 0;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        size_t len = newline == std::string_view::npos ? text.size() : newline;
        reader.line(text.substr(0, len), ++line);
        text.remove_prefix(newline == std::string_view::npos ? len : len + 1);
    }
    reader.finish();
}

}  // namespace l4619::directory
