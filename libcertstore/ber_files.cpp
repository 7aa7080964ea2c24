// Whole files into memory, and one file out of a header, data and a footer.
#include "libcertstore/ber_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "libcertstore/encrypted_file.h"
#include "libcertstore/file_replace.h"
#include "libcertstore/key_files.h"
#include "libcertstore/platform_routines.h"
#include "libcertstore/session.h"
#include "platform/crypto/secret.h"

namespace {

struct FileClose {
    void operator()(FILE *f) const { fclose(f); }
};

constexpr const char kBer[] = "getBERdataFromFile: ";
constexpr const char kText[] = "getdataFromFile: ";

// path opened for reading when it is a regular file: only that has a size
// to measure (a folder or a device would read as empty, or never end), and
// opening a FIFO must not wait for a writer.
FILE *open_regular(const char *path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

// The whole file at path in a new buffer of its size plus extra bytes (the
// extra ones zero), measured and read as the Part's readers always have:
// seek to the end, take the position, seek back, one read of it all.
int read_whole(const char *prefix, const char *path, size_t extra, unsigned char **data,
               size_t *size) {
    std::unique_ptr<FILE, FileClose> f(open_regular(path));
    if (!f) {
        syslog(LOG_ERR, "%sfopen failed <%s>", prefix, path);
        return CSR_E_FILE;
    }
    if (fseek(f.get(), 0, SEEK_END) != 0) {
        syslog(LOG_ERR, "%sfseek SEEK_END failed <%s>", prefix, path);
        return CSR_E_FILE;
    }
    long end = ftell(f.get());
    // An item's length is an unsigned int; a file that cannot be given as
    // one cannot be read whole either.
    if (end < 0 || static_cast<unsigned long>(end) > UINT_MAX - extra) {
        syslog(LOG_ERR, "%sftell failed <%s>", prefix, path);
        return CSR_E_FILE;
    }
    if (fseek(f.get(), 0, SEEK_SET) != 0) {
        syslog(LOG_ERR, "%sfseek SEEK_SET failed <%s>", prefix, path);
        return CSR_E_FILE;
    }
    size_t n = static_cast<size_t>(end);
    auto *buf = static_cast<unsigned char *>(T_malloc(static_cast<unsigned int>(n + extra)));
    if (!buf) {
        syslog(LOG_ERR, "%sT_malloc failed <%s>", prefix, path);
        return CSR_E_ALLOC;
    }
    if (fread(buf, 1, n, f.get()) != n) {
        syslog(LOG_ERR, "%sfread failed <%s>", prefix, path);
        crypto::free_secret(buf, n);  // it may have been a key
        return CSR_E_FILE;
    }
    if (extra) memset(buf + n, 0, extra);
    *data = buf;
    *size = n;
    return 0;
}

}  // namespace

namespace certstore {

void free_item(ITEM &item) {
    crypto::free_secret(item.data, item.len);
    item = {nullptr, 0};
}

}  // namespace certstore

int getBERdataFromFile(ITEM *out, const char *path) noexcept {
    if (!out) {
        syslog(LOG_ERR, "%snull arg", kBer);
        return CSR_E_ARGUMENT;
    }
    return getBERdataBufferFromFile(path, &out->data, &out->len);
}

int getBERdataBufferFromFile(const char *path, unsigned char **data, unsigned int *len) noexcept {
    // Refused rather than passed on: a NULL here would crash in the reader.
    if (!path || !data || !len) {
        syslog(LOG_ERR, "%snull arg", kBer);
        return CSR_E_ARGUMENT;
    }
    unsigned char *buf = nullptr;
    size_t n = 0;
    int status = read_whole(kBer, path, 0, &buf, &n);
    if (status != 0) return status;
    *data = buf;
    *len = static_cast<unsigned int>(n);
    return 0;
}

int getBERdataFromEncryptFile(ITEM *out, const char *path) noexcept {
    if (!out || !path) {
        syslog(LOG_ERR, "%snull arg", kBer);
        return CSR_E_ARGUMENT;
    }
    // The reader's buffer (the N bytes and a 0x00, malloc'd) is handed out
    // as it is: no second copy of a key is made.
    unsigned char *data = nullptr;
    int n = 0;
    if (ReadDataFromEncryptFile(&data, &n, path) != 0) {
        syslog(LOG_ERR, "%sReadDataFromEncryptFile  failed <%s>", kBer, path);
        return CSR_E_FILE;
    }
    *out = {data, static_cast<unsigned int>(n)};
    return 0;
}

int getdataFromFile(const char *path, char **text) noexcept {
    if (!path || !text) {
        syslog(LOG_ERR, "%snull arg", kText);
        return CSR_E_ARGUMENT;
    }
    unsigned char *buf = nullptr;
    size_t n = 0;
    int status = read_whole(kText, path, 1, &buf, &n);
    if (status != 0) return status;
    *text = reinterpret_cast<char *>(buf);
    return 0;
}

int saveToFile(const unsigned char *data, unsigned int len, const char *header, const char *footer,
               const char *path) noexcept {
    if (!path) {
        syslog(LOG_ERR, "saveToFile: fopen failed, %s", "(null)");
        return 1;
    }
    certstore::FileReplacement file;
    if (!file.open(path)) {
        syslog(LOG_ERR, "saveToFile: fopen failed, %s", path);
        return 1;
    }
    bool written = (!header || file.write(header, strlen(header))) &&
                   (len == 0 || (data && file.write(data, len))) &&
                   (!footer || file.write(footer, strlen(footer))) && file.commit();
    if (!written) {
        syslog(LOG_ERR, "saveToFile: fwrite failed, %s", path);
        return 1;
    }
    return 0;
}
