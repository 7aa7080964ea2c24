// Writing one contact as the XML exchange file's vCard-like elements. Every
// text goes through the same escape, uid and phone numbers included: a byte
// outside printable ASCII becomes a character reference, so the file is
// plain ASCII whatever the contact holds. Every line starts in column 0.
#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/exchange.h"

namespace l4619::directory {

namespace {

// Room for any text of a contact: 63 bytes of at most six characters each.
constexpr size_t kXmlTextSize = 400;

// A field escaped for the file (perdir_convert_entry_to_xml does this for a
// whole contact at once).
template <size_t N>
std::string xml(const char (&field)[N]) {
    char out[kXmlTextSize];
    size_t n = xml_text_format(out, view(field), sizeof out);
    return std::string(out, n);
}

// An element's text. A reader takes the blanks around an element's text for
// the file's layout, so blanks that belong to the text are written as
// references.
template <size_t N>
std::string element_text(const char (&field)[N]) {
    constexpr std::string_view kBlank = "&#32;";
    std::string_view text = view(field);
    size_t lead = 0, trail = 0;
    while (lead < text.size() && text[lead] == ' ') ++lead;
    while (trail < text.size() - lead && text[text.size() - 1 - trail] == ' ') ++trail;
    char out[kXmlTextSize];
    size_t n = xml_text_format(out, text.substr(lead, text.size() - lead - trail), sizeof out);
    std::string s;
    for (size_t i = 0; i < lead; ++i) s += kBlank;
    s.append(out, n);
    for (size_t i = 0; i < trail; ++i) s += kBlank;
    return s;
}

bool has_address(const PerdirRecord &c) {
    return c.street[0] || c.city[0] || c.state[0] || c.postalCode[0] || c.country[0];
}

// One element holding a text: "<NAME>text</NAME>".
template <size_t N>
void text_element(std::string &out, const char *name, const char (&field)[N]) {
    if (field[0] == '\0') return;
    out += '<';
    out += name;
    out += '>';
    out += element_text(field);
    out += "</";
    out += name;
    out += ">\n";
}

}  // namespace

void xml_write_contact(std::string &out, const PerdirRecord &c) {
    out += "<updateContact>\n";
    out += "<vCard uid=\"" + xml(c.uid) + "\">\n";
    if (c.lastName[0] || c.firstName[0]) {
        out += "<N Family=\"" + xml(c.lastName) + "\"\n";
        out += "   Given=\"" + xml(c.firstName) + "\"/>\n";
    }
    text_element(out, "NICKNAME", c.nickname);
    if (c.company[0]) out += "<ORG Orgname=\"" + xml(c.company) + "\"/>\n";
    text_element(out, "TITLE", c.jobTitle);
    for (unsigned k = 0; k < PERDIR_PHONES; ++k) {
        if (c.phone[k][0] == '\0') continue;
        out += "<TEL type=\"";
        out += PERDIR_PHONE_TYPE_STR[k];
        out += '"';
        if (c.spddial[k] != 0) out += " spddial=" + std::to_string(c.spddial[k]);
        if (k == c.defaultPhone) out += " PREF=1";
        out += '>' + element_text(c.phone[k]) + "</TEL>\n";
    }
    if (has_address(c)) {
        out += "<ADR type=\"home\" Street=\"" + xml(c.street) + "\"\n";
        out += " Locality=\"" + xml(c.city) + "\"\n";
        out += " Pcode=\"" + xml(c.postalCode) + "\" Region=\"" + xml(c.state) + "\"\n";
        out += " Country=\"" + xml(c.country) + "\"/>\n";
    }
    if (c.email[0]) out += "<EMAIL type=\"internet\">" + element_text(c.email) + "</EMAIL>\n";
    text_element(out, "IMPP", c.im);
    out += "</vCard>\n";
    out += "</updateContact>\n";
}

}  // namespace l4619::directory
