// Writing the comma-separated exchange file: a header row of quoted column
// names, then one row per contact. Texts are quoted with their double
// quotes doubled, so a comma, a quote or a line break inside one reads back
// as it was; an empty text is no text at all, not "".
#include "lib4619/directory/csv_columns.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/exchange.h"

namespace l4619::directory {

namespace {

constexpr size_t kQuotedMax = 254;  // characters between the quotes
constexpr char kSeparator[] = ", ";
constexpr char kRowEnd[] = "\r\n";

void perdir_csv_print_string(std::string &out, std::string_view text) {
    if (text.empty()) return;
    std::string quoted;
    for (char c : text) {
        size_t piece = c == '"' ? 2 : 1;
        if (quoted.size() + piece > kQuotedMax) break;
        quoted.append(piece, c);
    }
    out += '"';
    out += quoted;
    out += '"';
}

void perdir_csv_print_int(std::string &out, unsigned n) {
    out += std::to_string(n);
}

// The text of a contact's column (types 1 to 32), or its number.
void column(std::string &out, const PerdirRecord &c, int type) {
    auto text = [&](std::string_view t) { perdir_csv_print_string(out, t); };
    auto number = [&](unsigned n) { perdir_csv_print_int(out, n); };
    switch (type) {
        case kCsvUuid:
            return text(view(c.uid));
        case kCsvFirstName:
            return text(view(c.firstName));
        case kCsvLastName:
            return text(view(c.lastName));
        case kCsvNickname:
            return text(view(c.nickname));
        case kCsvCompany:
            return text(view(c.company));
        case kCsvJobTitle:
            return text(view(c.jobTitle));
        case kCsvBusinessStreet:
            return text(view(c.street));
        case kCsvBusinessCity:
            return text(view(c.city));
        case kCsvBusinessState:
            return text(view(c.state));
        case kCsvBusinessPostalCode:
            return text(view(c.postalCode));
        case kCsvBusinessCountry:
            return text(view(c.country));
        case kCsvHomePhone:
            return text(view(c.phone[1]));
        case kCsvHomeSpeedDial:
            return number(c.spddial[1]);
        case kCsvBusinessPhone:
            return text(view(c.phone[0]));
        case kCsvBusinessSpeedDial:
            return number(c.spddial[0]);
        case kCsvMobilePhone:
            return text(view(c.phone[2]));
        case kCsvMobileSpeedDial:
            return number(c.spddial[2]);
        case kCsvBusinessFax:
            return text(view(c.phone[3]));
        case kCsvFaxSpeedDial:
            return number(c.spddial[3]);
        case kCsvPrimaryPhone:
            if (c.defaultPhone < PERDIR_PHONES) text(view(c.phone[c.defaultPhone]));
            return;
        case kCsvEmail:
            return text(view(c.email));
        case kCsvIm:
            return text(view(c.im));
        default:
            return;  // a column the directory has nothing for
    }
}

}  // namespace

void csv_write_header(std::string &out) {
    for (int type = kCsvUuid; type <= kCsvIm; ++type) {
        if (type != kCsvUuid) out += kSeparator;
        out += '"';
        out += gDir_CSV_Names[type];
        out += '"';
    }
    out += kRowEnd;
}

void csv_write_contact(std::string &out, const PerdirRecord &c) {
    for (int type = kCsvUuid; type <= kCsvIm; ++type) {
        if (type != kCsvUuid) out += kSeparator;
        column(out, c, type);
    }
    out += kRowEnd;
}

}  // namespace l4619::directory
