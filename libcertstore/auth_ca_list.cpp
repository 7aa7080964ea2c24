// The authentication-server CA list: up to ten DER certificates in
// "/flash0/sec/misc", "authsrvroot.cer" with id 0 and "authsrvroot<id>.cer"
// with the others. The folder is read on every call; nothing else records
// the list.
#include <dirent.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "libcertstore/auth_ca_id.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/store_paths.h"

namespace {

using namespace certstore;

// The prefix without its terminating NUL: 11 for "authsrvroot". sizeof gives this only while the
// constant is a char array; declared as a pointer, it would yield the pointer's size.
constexpr size_t kPrefixLength = sizeof paths::kAuthCaPrefix - 1;
// The id text is taken into a 12-byte buffer.
constexpr size_t kIdTextMax = 11;

// unique_ptr calls this only for a non-null pointer, so a failed opendir never reaches closedir.
struct DirClose {
    void operator()(DIR *d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirClose>;

bool has_prefix(const char *name) {
    return strncmp(name, paths::kAuthCaPrefix, kPrefixLength) == 0;
}

// The file of an id: id 0 is the default file.
std::string file_of(long id) {
    if (id == 0) return paths::kAuthCaDefault;
    // The longest long takes 20 characters, so folder, slash, prefix, number and suffix need 52
    // and a NUL.
    char path[64];
    snprintf(path, sizeof path, "%s/%s%ld%s", paths::kAuthCaFolder, paths::kAuthCaPrefix, id,
             paths::kAuthCaSuffix);
    return path;
}

}  // namespace

long getIDFromFileName(const char *name) noexcept {
    if (!name || !has_prefix(name)) return -1;
    if (strcmp(name + kPrefixLength, paths::kAuthCaSuffix) == 0) {
        syslog(LOG_INFO, "%s match with defaul file", "getIDFromFileName");
        syslog(LOG_INFO, "%s id=%ld", "getIDFromFileName", 0L);
        return 0;
    }
    const char *text = name + kPrefixLength;
    // Text after the first suffix is not looked at: "authsrvroot7.cer.bak" also gives 7.
    const char *end = strstr(text, paths::kAuthCaSuffix);
    if (!end) return -1;
    size_t n = static_cast<size_t>(end - text);
    // No name the store writes comes near this; a longer one is not one of
    // its files.
    if (n > kIdTextMax) return -1;
    char idText[kIdTextMax + 1];
    memcpy(idText, text, n);
    idText[n] = '\0';
    // strtol sets errno only on failure, so an old ERANGE left here would reject a good id. Eleven
    // digits such as 99999999999 still exceed an int, hence the range test after it.
    errno = 0;
    long id = strtol(idText, nullptr, 10);
    // Every id must fit a CertInfoRecord's int.
    if (errno == ERANGE || id > INT_MAX || id < INT_MIN) return -1;
    syslog(LOG_INFO, "%s id=%ld", "getIDFromFileName", id);
    return id;
}

// Returns the highest id, not the number of files: ids 0, 2 and 5 give 5 with *count 3. An empty
// folder gives -1 with *count 0; a folder that cannot be opened also gives -1 but leaves *count
// untouched.
long getMaxAuthCACertId(int *count) noexcept {
    Dir dir(opendir(paths::kAuthCaFolder));
    if (!dir) return -1;
    long highest = -1;
    int found = 0;
    while (const dirent *entry = readdir(dir.get())) {
        if (!has_prefix(entry->d_name)) continue;
        long id = getIDFromFileName(entry->d_name);
        if (id < 0) continue;
        syslog(LOG_DEBUG, "%s", entry->d_name);
        ++found;
        if (id > highest) highest = id;
    }
    if (count) *count = found;
    return highest;
}

int loadAuthCACertList(CertInfoRecord list[AUTH_CA_CERT_MAX], int *count) noexcept {
    syslog(LOG_DEBUG, "%s", "loadAuthCACertList");
    if (count) *count = 0;
    Dir dir(opendir(paths::kAuthCaFolder));
    if (!dir) {
        syslog(LOG_ERR, "Certificate directory %s  no exist ", paths::kAuthCaFolder);
        return -1;
    }
    if (!list || !count) return -1;
    int filled = 0;
    while (const dirent *entry = readdir(dir.get())) {
        // Tested before the entry is used, so list[AUTH_CA_CERT_MAX] is never written.
        if (filled == AUTH_CA_CERT_MAX) {
            syslog(LOG_INFO, "loadCACertList max num of cert loaded");
            break;
        }
        const char *name = entry->d_name;
        syslog(LOG_INFO, "file  =%s", name);
        if (!has_prefix(name)) continue;
        syslog(LOG_DEBUG, "getCertDataByFileName %s\n", name);
        long id = getIDFromFileName(name);
        if (id < 0) continue;
        syslog(LOG_DEBUG, "getCertDataByFileName %s\n", name);
        std::string path = std::string(paths::kAuthCaFolder) + "/" + name;
        // A record that fails is taken for the next file.
        if (getCertDataByFileName(path.c_str(), &list[filled]) != 0) {
            syslog(LOG_ERR, "getCertDataByFileName for %s failed\n", path.c_str());
            continue;
        }
        syslog(LOG_DEBUG, "getCertDataByFileName '%s' done\n", path.c_str());
        // The cast loses nothing, since getIDFromFileName refuses ids outside the int range.
        list[filled].id = static_cast<int>(id);
        ++filled;
    }
    *count = filled;
    return 0;
}

// The new id is one above the highest, so gaps left by deletions are not refilled: 0, 2 and 5 lead
// to 6. With no files, -1 leads to 0, the default file. The limit is tested before the file, so a
// full list is reported even for a bad path.
int ImportAuthSrvRootCertificate(const char *path) noexcept {
    int kept = 0;
    long highest = getMaxAuthCACertId(&kept);
    if (kept >= AUTH_CA_CERT_MAX) {
        syslog(LOG_INFO,
               "Error: Importing Authentication Server CA certificate (Maximum limit (%d) reached",
               AUTH_CA_CERT_MAX);
        return AUTH_CA_FULL;
    }
    // An id above INT_MAX would be refused by getIDFromFileName, and the stored file would never
    // be listed.
    if (highest >= INT_MAX) {
        syslog(LOG_ERR, "ImportAuthSrvRootCertificate: no id left after %ld", highest);
        return AUTH_CA_FULL;
    }
    if (CheckForCertFileFormat(path) != 0) return AUTH_CA_NOT_DER;
    long id = highest + 1;
    syslog(LOG_DEBUG, "%s next Id to be used =%ld", "ImportAuthSrvRootCertificate", id);
    std::string file = file_of(id);
    syslog(LOG_DEBUG, "%s file name used =%s", "ImportAuthSrvRootCertificate", file.c_str());
    return CopyFile(path, file.c_str());
}

// An id without a file gives 0 too, so the result does not tell whether anything was there.
int DeleteAuthCACertById(long id) noexcept {
    std::string file = file_of(id);
    syslog(LOG_DEBUG, "Deleting certificate file %s", file.c_str());
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is removed even when its target is gone.
    if (lstat(file.c_str(), &st) == 0) unlink(file.c_str());
    return 0;
}
