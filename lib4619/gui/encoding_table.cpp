// The process's character-set table: loaded whole from "/usr/share/graphics"
// for the language the process asks for, replaced by the next load.
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "lib4619/gui/charset.h"
#include "lib4619/gui/text_convert.h"

namespace {

struct TableFile {
    const char *path;
    size_t bytes;
};

// By language code; a code beyond the list has no table.
constexpr TableFile kFiles[] = {
    {nullptr, 0},  // Latin-1 converts by rule
    {"/usr/share/graphics/shiftjis.enc", 31920},
    {"/usr/share/graphics/8859-2.enc", 512},
    {"/usr/share/graphics/win1251.enc", 512},
    {"/usr/share/graphics/win1253.enc", 512},
    {"/usr/share/graphics/gb2312.enc", 32712},
    {"/usr/share/graphics/big5.enc", 59032},
    {"/usr/share/graphics/ksc5601.enc", 34968},
};

constexpr size_t kEntryBytes = 4;

// The loaded table (NULL when none) and its size, under the lock: loads
// take it exclusively, conversions shared.
unsigned char *pEncTbl = nullptr;
size_t pEncTblBytes = 0;
std::shared_mutex table_lock;

void release_table() {
    free(pEncTbl);
    pEncTbl = nullptr;
    pEncTblBytes = 0;
}

}  // namespace

namespace l4619::gui {

TableReader::TableReader() {
    table_lock.lock_shared();
    view_.entries = pEncTbl;
    view_.count = pEncTbl ? pEncTblBytes / kEntryBytes : 0;
}

TableReader::~TableReader() {
    table_lock.unlock_shared();
}

}  // namespace l4619::gui

extern "C" int GUI_InitEncodingTbl(unsigned language) noexcept {
    unsigned code = language & 0xFF;
    TableFile file = code < std::size(kFiles) ? kFiles[code] : TableFile{nullptr, 0};

    std::unique_lock lock(table_lock);
    if (pEncTbl) {
        release_table();
        syslog(LOG_INFO, "old encoding table freed\n");
    }
    if (file.bytes == 0) return 1;

    auto *table = static_cast<unsigned char *>(calloc(file.bytes, 1));
    if (!table) {
        syslog(LOG_ERR, "malloc failed for encoding table!\n");
        return 0;
    }
    FILE *f = fopen(file.path, "rbe");
    if (!f) {
        syslog(LOG_ERR, "%s open error!\n", file.path);
        free(table);
        return 0;
    }
    // A shorter file leaves the rest of the table zero: those codes give
    // nothing. A longer one is read only as far as the table goes.
    (void)fread(table, 1, file.bytes, f);
    fclose(f);
    pEncTbl = table;
    pEncTblBytes = file.bytes;
    return 1;
}
