// The exported import and export of the directory's exchange files, the
// display-phone reset and the XML text escapes.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "lib4619/common/full_io.h"
#include "lib4619/common/replace_file.h"
#include "lib4619/common/unique_fd.h"
#include "lib4619/directory/directory_io.h"
#include "lib4619/directory/exchange.h"
#include "lib4619/directory/locked.h"

using namespace l4619::directory;

namespace {

// An import file is read whole before anything is changed, so a file that
// cannot be read costs no contact, even with mode 1. An export of 200
// contacts takes at most about a megabyte; a file four times that size is no
// directory.
constexpr size_t kMaxImportFile = 4u << 20;
// Other processes (the web server among them) pick the exports up.
constexpr mode_t kExportMode = 0644;

struct ExportPath {
    char path[PERDIR_EXPORT_PATH_SIZE];
};

ExportPath export_path(const char *file) {
    ExportPath p;
    snprintf(p.path, sizeof p.path, "%s%s", kExchangeDir, file);
    return p;
}

// perdir_filename_with_ext: whether the path ends in ".csv", letter case
// ignored.
bool csv_file(std::string_view path) {
    constexpr std::string_view ext = ".csv";
    return path.size() >= ext.size() && casecmp(path.substr(path.size() - ext.size()), ext) == 0;
}

// The whole file into text; false (logged) when it cannot be read to its
// end or is larger than any directory's file.
bool read_import_file(const char *path, std::string &text) {
    // Not blocking in the open: a pipe no one writes to would hold the
    // caller forever. Only a file has an end to read to.
    l4619::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        syslog(LOG_ERR, "directory: cannot open %s: %m\n", path);
        return false;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        syslog(LOG_ERR, "directory: %s is no file: nothing imported\n", path);
        return false;
    }
    char chunk[16384];
    for (;;) {
        size_t n = l4619::read_full(fd.get(), chunk, sizeof chunk);
        if (n < sizeof chunk && errno != 0) {
            syslog(LOG_ERR, "directory: cannot read %s: %m: nothing imported\n", path);
            return false;
        }
        text.append(chunk, n);
        if (text.size() > kMaxImportFile) {
            syslog(LOG_ERR, "directory: %s is larger than %zu bytes: nothing imported\n", path,
                   kMaxImportFile);
            return false;
        }
        if (n < sizeof chunk) return true;
    }
}

bool export_file(const char *path, int type) {
    HeldDirectory block;
    if (!block || !indexed(block.get()) || !hold_loaded(block, "not exported")) return false;
    std::string text = export_text(block.get(), type);
    // Other processes write /var/log too: a temporary file of a fixed name
    // beside the export could be a link one of them planted, and the export
    // would overwrite whatever it points at. A fresh one of its own cannot.
    if (l4619::replace_file_unique(path, text.data(), text.size(), kExportMode) != 0) {
        syslog(LOG_ERR, "directory: cannot write %s: %m\n", path);
        return false;
    }
    return true;
}

// The text functions' buffers: a NULL text reads as empty, a size below 0
// as 0.
size_t budget(int size) {
    return size > 0 ? static_cast<size_t>(size) : 0;
}

std::string_view text_of(const char *src) {
    return src ? std::string_view(src) : std::string_view();
}

// Where an appended text begins in dst, a buffer of size bytes, and the room
// after it for characters (its NUL left aside); false when dst holds no
// text that ends within it.
bool append_at(char *dst, int size, size_t &len, size_t &room) {
    size_t n = budget(size);
    if (!dst || n == 0) return false;
    len = strnlen(dst, n);
    if (len == n) return false;
    room = n - 1 - len;
    return true;
}

}  // namespace

extern "C" {

int perdir_import_from_file(const char *path, int mode, int nameMatch) noexcept {
    if (!path || !*path) return 0;
    try {
        std::string text;
        if (!read_import_file(path, text)) return 0;
        HeldDirectory block;
        if (!block || !indexed(block.get()) || !hold_loaded(block, "not imported")) return 0;
        ImportResult r = import_text(block.get(), text, csv_file(path), mode, nameMatch, path);
        return static_cast<int>(r.imported);
    } catch (const std::exception &e) {
        syslog(LOG_ERR, "directory: cannot import %s: %s\n", path, e.what());
        return 0;
    }
}

int perdir_import(void) noexcept {
    return perdir_import_from_file(export_path(kXmlFileName).path, PERDIR_IMPORT_MERGE, 1);
}

void perdir_export_to_file(char *path, int type) noexcept {
    if (path) path[0] = '\0';
    if (type != PERDIR_EXPORT_XML && type != PERDIR_EXPORT_CSV) return;
    ExportPath file = export_path(type == PERDIR_EXPORT_XML ? kXmlFileName : kCsvFileName);
    try {
        if (!export_file(file.path, type)) return;
    } catch (const std::exception &e) {
        syslog(LOG_ERR, "directory: cannot write %s: %s\n", file.path, e.what());
        return;
    }
    if (path) memcpy(path, file.path, sizeof file.path);
}

void perdir_export(void) noexcept {
    perdir_export_to_file(nullptr, PERDIR_EXPORT_XML);
}

uint32_t perdir_import_new_rec(DirectoryBlock *base, PerdirRecord *rec, int mode) noexcept {
    return import_new_rec(base, rec, mode);
}

int perdir_initDisplayPhoneNumbers(void) noexcept {
    HeldDirectory block;
    if (!block) return block.result();
    for (PerdirRecord &slot : block->slots) slot.displayPhone = slot.defaultPhone;
    return block.release();
}

int perdir_strcpy_to_xml_str(char *dst, char *src, int size) noexcept {
    if (!dst) return 0;
    return static_cast<int>(xml_escape(dst, text_of(src), budget(size)));
}

int perdir_strcat_to_xml_str(char *dst, char *src, int size) noexcept {
    size_t len, room;
    if (!append_at(dst, size, len, room)) return 0;
    return static_cast<int>(len + xml_escape(dst + len, text_of(src), room));
}

int perdir_strcpy_to_xml_text_format(char *dst, const char *src, int size) noexcept {
    if (!dst) return 0;
    return static_cast<int>(xml_text_format(dst, text_of(src), budget(size)));
}

int perdir_strcpy_from_xml_str(char *dst, char *src, int size) noexcept {
    if (!dst) return 0;
    return static_cast<int>(xml_decode(dst, text_of(src), budget(size)));
}

int perdir_strcat_from_xml_str(char *dst, char *src, int size) noexcept {
    size_t len, room;
    if (!append_at(dst, size, len, room)) return 0;
    return static_cast<int>(len + xml_decode(dst + len, text_of(src), room));
}

}  // extern "C"
