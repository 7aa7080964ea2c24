// Inside the text conversion: the process's loaded table and the rules that
// turn one code of a language's set into UTF-8.
#pragma once

#include <cstddef>

namespace l4619::gui {

// The entries of a loaded table, 4 bytes each; no entries when none is loaded.
struct EncodingView {
    const unsigned char *entries = nullptr;
    size_t count = 0;
};

// Holds the process's table for reading while it lives, so that another
// thread's GUI_InitEncodingTbl cannot free it under a conversion.
class TableReader {
  public:
    TableReader();
    TableReader(const TableReader &) = delete;
    TableReader &operator=(const TableReader &) = delete;
    ~TableReader();
    const EncodingView &view() const { return view_; }

  private:
    EncodingView view_;
};

// Whether byte (0x80 or above) and the byte after it form one code in
// language's set: in the double-byte sets, except Shift-JIS's single-byte
// katakana (0xA1 to 0xDF), which stand alone.
bool leads_pair(unsigned language, unsigned byte);

// Writes the UTF-8 form of code and a NUL at dst (4 bytes); returns the NUL's
// address. An index outside the table's entries, or an entry without its
// zero byte, gives nothing: a table that does not fit the language is never
// read past.
char *convert_char(unsigned language, unsigned code, const EncodingView &table, char *dst);

// The length of the sequence at p, as GUI_decodeUTF8 gives it, reading no
// further than avail bytes (0 when avail is 0).
int sequence_length(const char *p, size_t avail);

}  // namespace l4619::gui
