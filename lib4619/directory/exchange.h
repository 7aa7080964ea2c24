// The directory's exchange files, pure text work and the import into a held
// block: the XML file of vCard-like elements, the comma-separated file, the
// XML text escapes both directions, and the step that adds one imported
// contact. The exported entry points (directory_io.h) read and write the
// files and hold the block around these.
//
// The readers take the whole file as one text, so a line is always read
// whole, whatever its length, and hand each contact they read to a sink
// together with what they could not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib4619/directory/directory_block.h"

namespace l4619::directory {

inline constexpr char kExchangeDir[] = "/var/log/";
inline constexpr char kXmlFileName[] = "perdir_xml.txt";
inline constexpr char kCsvFileName[] = "perdir_rec.csv";

// Import modes and name matching.
enum : int { kImportReplaceAll = 1, kImportReplace = 2 };  // any other value merges
inline constexpr int kNameMatch = 2;

// --- XML text ---------------------------------------------------------------

// dst gets src with & " < > as entities, at most budget characters and a
// NUL (dst holds budget + 1 bytes). An entity that no longer fits is left
// out and the text after it still tried. The length written.
size_t xml_escape(char *dst, std::string_view src, size_t budget);
// dst (size bytes) gets src with & " < > as entities and every byte below
// 0x20 or above 0x7F as a decimal character reference, at most size - 1
// characters and a NUL; a piece that does not fit is left out and the bytes
// after it still tried. The length written.
size_t xml_text_format(char *dst, std::string_view src, size_t size);
// dst gets src with its entities and character references decoded, at most
// budget characters and a NUL (dst holds budget + 1 bytes). A reference runs
// from a '&' to the next ';'; one that names no character (an unknown
// entity, a value of 0 or above 255) is dropped, and a '&' with no ';' after
// it is copied as it stands. The length written.
size_t xml_decode(char *dst, std::string_view src, size_t budget);
// The byte a character reference's text after "&#" names (decimal, or
// hexadecimal after an 'x'; spaces skipped): 0 when it names none.
int perdir_convert_ascii_value(std::string_view digits);
// The character of the entity at the start of text ("&amp", "&quo", "&apo",
// "&lt;", "&gt;" compared over four characters), 0 for none.
int perdir_find_escape_char(std::string_view text);

// --- numbers ----------------------------------------------------------------

// A number as atoi reads it (blanks, a sign, digits; anything after them
// ends it), held to the range of int instead of overflowing.
int read_int(std::string_view text);
// A number that is the whole text but for blanks around it: true and n, or
// false for anything else (no digits, a sign, other characters, a value
// beyond 32 bits).
bool read_whole_number(std::string_view text, unsigned &n);

// --- reading ----------------------------------------------------------------

// Where a reader hands what it read. Lines count from 1.
class ImportSink {
  public:
    virtual ~ImportSink() = default;
    // A contact read in full, ending on line; the sink may change rec.
    virtual void contact(PerdirRecord &rec, unsigned line) = 0;
    // Something the reader could not take as it stands, and what it did
    // about it.
    virtual void problem(unsigned line, const std::string &what) = 0;
    // A field of a comma-separated line read before its header: its position
    // in the line, its column type, its text.
    virtual void csv_field(unsigned, int, std::string_view) {}
};

// Reads an XML file's text: every "addContact" or "updateContact" element
// that ends is a contact.
void xml_read(std::string_view text, ImportSink &sink);
// Reads a comma-separated file's text: a header row, then a contact a row;
// or keyed lines ("Name:Ann Lee, O-Num:100"), a contact a line.
void csv_read(std::string_view text, ImportSink &sink);

// --- writing ----------------------------------------------------------------

// The XML lines of one contact, appended to out.
void xml_write_contact(std::string &out, const PerdirRecord &c);
// The header row of the comma-separated file, and the row of one contact.
void csv_write_header(std::string &out);
void csv_write_contact(std::string &out, const PerdirRecord &c);

enum : int { kExportXml = 1, kExportCsv = 2 };
// The whole file of the given type for every contact of the block, in
// first-name order.
std::string export_text(DirectoryBlock *base, int type);

// --- importing into a held block --------------------------------------------

// Adds one imported record: with mode 2 it replaces the contact of the same
// uid, with any other mode it is merged into it; then its speed dials are
// bound. The item id of the contact added or merged, 0 when refused.
uint32_t import_new_rec(DirectoryBlock *base, PerdirRecord *rec, int mode);

struct ImportResult {
    unsigned imported = 0;  // contacts added or merged
    unsigned refused = 0;   // contacts read that the directory refused
    unsigned problems = 0;  // things in the file that could not be read as they stand
};
// Imports a file's text into the held block: XML, or comma-separated when
// csv is set. Mode 1 deletes every contact first. With nameMatch 2 a record
// that names a stored contact (same names, letter case ignored) takes that
// contact's uid, so it replaces or merges into it. name is what the log
// lines call the file.
ImportResult import_text(DirectoryBlock *base, std::string_view text, bool csv, int mode,
                         int nameMatch, const char *name);

}  // namespace l4619::directory
