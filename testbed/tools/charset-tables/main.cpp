// charset-tables: writes the character-set tables that the text conversion
// loads from "/usr/share/graphics", made from the C library's iconv data
// (nothing else goes into them).
//
//   charset-tables DIR
//
// Each table is an array of 4-byte entries, one per code of the set in the
// order below, each the UTF-8 form of the code's character (1 to 3 bytes)
// zero-padded to 4; a code the set leaves unassigned, or whose character
// needs 4 bytes, is an entry of zeros.
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row range of lead bytes and the trail-byte ranges of each row, in
// table order.
struct Range {
    unsigned first, last;
};

struct Table {
    const char *file;
    const char *charset;       // iconv's name
    size_t bytes;              // the file's size
    std::vector<Range> leads;  // empty: a single-byte set, codes 0x80 to 0xFF
    std::vector<Range> trails;
};

const Table kTables[] = {
    {"8859-2.enc", "ISO-8859-2", 512, {}, {}},
    {"win1251.enc", "CP1251", 512, {}, {}},
    {"win1253.enc", "CP1253", 512, {}, {}},
    {"shiftjis.enc", "SHIFT_JIS", 31920, {{0x81, 0x9F}, {0xE0, 0xEA}}, {{0x40, 0xFD}}},
    {"gb2312.enc", "EUC-CN", 32712, {{0xA1, 0xF7}}, {{0xA1, 0xFE}}},
    {"big5.enc", "BIG5", 59032, {{0xA1, 0xFE}}, {{0x40, 0x7E}, {0xA1, 0xFE}}},
    {"ksc5601.enc", "EUC-KR", 34968, {{0xA1, 0xFD}}, {{0xA1, 0xFE}}},
};

// The entry of one code's bytes: its UTF-8 form, or zeros.
void entry_of(iconv_t cd, const std::string &code, unsigned char out[4]) {
    memset(out, 0, 4);
    char in[2], utf8[8];
    memcpy(in, code.data(), code.size());
    char *ip = in, *op = utf8;
    size_t il = code.size(), ol = sizeof utf8;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t rc = iconv(cd, &ip, &il, &op, &ol);
    size_t n = sizeof utf8 - ol;
    // The whole code must have made exactly one character of at most 3 bytes.
    if (rc == static_cast<size_t>(-1) || il != 0 || n == 0 || n > 3) return;
    memcpy(out, utf8, n);
}

bool write_table(const std::string &dir, const Table &t) {
    iconv_t cd = iconv_open("UTF-8", t.charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fprintf(stderr, "charset-tables: no iconv converter for %s: %s\n", t.charset,
                strerror(errno));
        return false;
    }
    std::vector<unsigned char> bytes;
    auto add = [&](const std::string &code) {
        unsigned char e[4];
        entry_of(cd, code, e);
        bytes.insert(bytes.end(), e, e + 4);
    };
    if (t.leads.empty()) {
        for (unsigned c = 0x80; c <= 0xFF; ++c) add(std::string(1, static_cast<char>(c)));
    } else {
        for (const Range &lead : t.leads)
            for (unsigned l = lead.first; l <= lead.last; ++l)
                for (const Range &trail : t.trails)
                    for (unsigned c = trail.first; c <= trail.last; ++c)
                        add({static_cast<char>(l), static_cast<char>(c)});
    }
    iconv_close(cd);
    if (bytes.size() != t.bytes) {
        fprintf(stderr, "charset-tables: %s came out %zu bytes, not %zu\n", t.file, bytes.size(),
                t.bytes);
        return false;
    }
    std::string path = dir + "/" + t.file;
    FILE *f = fopen(path.c_str(), "wbe");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "charset-tables: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: charset-tables DIR\n");
        return 2;
    }
    for (const Table &t : kTables)
        if (!write_table(argv[1], t)) return 1;
    return 0;
}
