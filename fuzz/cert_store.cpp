// Fuzz target: the certificate store over what its own folders hold.
//
// Mode 0: the authentication-server CA folder "/flash0/sec/misc" holding
// any names (each a copy of the certificate to import, any bytes, or a
// folder), read for its highest id and its list, then an import and a
// deletion by id. Mode 1: the signed certificate installed with its CA over
// any certificate, CA and key files (the keys encrypted under the device
// key, as the request job leaves them), then the CA imported as a root.
// Mode 2: the details of the store's certificates by type, over any bytes
// at one of their paths.
//
// Whatever the bytes: the count and highest id are those of the names the
// folder holds; the list is the first ten CAs that parse, in folder order,
// with their ids and bounded names; an import takes the next id for a
// certificate, refuses anything else or an eleventh, and changes nothing
// else; a deletion removes its one file; a signed certificate is installed
// only when its CA signed it for the handset's own key, and an install that
// fails leaves every file of the store as it was, with no temporary file.
#include "libcertstore/cert_store.h"

#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/device_key.h"
#include "fuzz/support/world.h"
#include "libcertstore/auth_ca_id.h"
#include "libcertstore/encrypted_file.h"

namespace {

constexpr char kSec[] = "/flash0/sec";
constexpr char kCaFolder[] = "/flash0/sec/misc";
constexpr char kPrefix[] = "authsrvroot";
constexpr char kSource[] = "/tmp/in/source.cer";
constexpr char kCaSource[] = "/tmp/in/ca.cer";
constexpr char kPkcs1[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS1";
constexpr char kPkcs8[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS8";
constexpr char kFolderMark[] = "(folder)";

using Tree = std::map<std::string, std::string>;

// Every file and folder under folder, hidden ones too, with its bytes.
void snapshot(const std::string &folder, Tree &out) {
    DIR *d = opendir(folder.c_str());
    if (!d) return;
    while (const dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out[path] = kFolderMark;
            snapshot(path, out);
        } else {
            out[path] = fuzz::read_file(path);
        }
    }
    closedir(d);
}

Tree snapshot(const std::string &folder) {
    Tree t;
    snapshot(folder, t);
    return t;
}

// The names of folder in the order it lists them.
std::vector<std::string> names_in(const char *folder) {
    std::vector<std::string> names;
    DIR *d = opendir(folder);
    if (!d) return names;
    while (const dirent *e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    return names;
}

std::string file_of(long id) {
    if (id == 0) return std::string(kCaFolder) + "/authsrvroot.cer";
    return std::string(kCaFolder) + "/" + kPrefix + std::to_string(id) + ".cer";
}

void check_record(const CertInfoRecord &r) {
    FUZZ_PROMISE(r.valid == 1);
    for (const char *field : {r.subject, r.issuer}) {
        size_t len = strnlen(field, sizeof r.subject);
        FUZZ_PROMISE(len < CERT_INFO_NAME_LIMIT);
        for (size_t i = len; i < sizeof r.subject; ++i) FUZZ_PROMISE(field[i] == '\0');
    }
}

bool fresh_store() {
    if (!fuzz::make_folders(kSec) || !fuzz::empty_folder(kSec)) return false;
    for (const char *f : {"/flash0/sec/usr/keys", "/flash0/sec/usr/certs", "/flash0/sec/usr/misc",
                          "/flash0/sec/mic/certs", "/flash0/sec/lsc0", "/flash0/sec/misc"})
        if (!fuzz::make_folders(f)) return false;
    return true;
}

void ca_folder(FuzzedDataProvider &in) {
    const int entries = in.ConsumeIntegralInRange(0, 12);
    const std::string source = in.ConsumeRandomLengthString(4096);
    if (!fuzz::put_file(kSource, source.data(), source.size())) return;
    for (int n = 0; n < entries; ++n) {
        std::string name = in.ConsumeRandomLengthString(40);
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\0', '_');
        const int kind = in.ConsumeIntegralInRange(0, 2);
        const std::string bytes = kind == 1 ? in.ConsumeRandomLengthString(2048) : source;
        if (name.empty() || name == "." || name == "..") continue;
        const std::string path = std::string(kCaFolder) + "/" + name;
        if (kind == 2)
            fuzz::make_folders(path);
        else
            fuzz::put_file(path, bytes.data(), bytes.size());
    }
    const long doomed = in.ConsumeIntegralInRange<long>(-2, 12);

    // What the folder holds, walked as the store walks it.
    const Tree before = snapshot(kCaFolder);
    int counted = 0;
    long top = -1;
    std::vector<long> listed;  // the ids of the CAs that parse, in folder order
    for (const std::string &name : names_in(kCaFolder)) {
        if (name.compare(0, strlen(kPrefix), kPrefix) != 0) continue;
        const long id = getIDFromFileName(name.c_str());
        FUZZ_PROMISE(id == -1 || (id >= INT_MIN && id <= INT_MAX));
        if (id < 0) continue;
        ++counted;
        top = std::max(top, id);
        const std::string path = std::string(kCaFolder) + "/" + name;
        if (listed.size() < AUTH_CA_CERT_MAX && CheckForCertFileFormat(path.c_str()) == 0)
            listed.push_back(id);
    }

    int kept = -7;
    const long highest = getMaxAuthCACertId(&kept);
    FUZZ_PROMISE(kept == counted);
    FUZZ_PROMISE(highest == top);

    CertInfoRecord list[AUTH_CA_CERT_MAX];
    memset(list, 0x55, sizeof list);
    int count = -7;
    FUZZ_PROMISE(loadAuthCACertList(list, &count) == 0);
    FUZZ_PROMISE(count == static_cast<int>(listed.size()));
    for (int i = 0; i < count; ++i) {
        check_record(list[i]);
        FUZZ_PROMISE(list[i].id == listed[static_cast<size_t>(i)]);
    }
    FUZZ_PROMISE(snapshot(kCaFolder) == before);

    const int imported = ImportAuthSrvRootCertificate(kSource);
    Tree after = before;
    if (kept >= AUTH_CA_CERT_MAX || highest == INT_MAX) {
        FUZZ_PROMISE(imported == AUTH_CA_FULL);
    } else if (CheckForCertFileFormat(kSource) != 0) {
        FUZZ_PROMISE(imported == AUTH_CA_NOT_DER);
    } else {
        FUZZ_PROMISE(imported == 0);
        after[file_of(highest + 1)] = source;
        int now = 0;
        FUZZ_PROMISE(getMaxAuthCACertId(&now) == highest + 1);
        FUZZ_PROMISE(now == kept + 1);
    }
    FUZZ_PROMISE(snapshot(kCaFolder) == after);

    FUZZ_PROMISE(DeleteAuthCACertById(doomed) == 0);
    auto gone = after.find(file_of(doomed));
    if (gone != after.end() && gone->second != kFolderMark) after.erase(gone);
    FUZZ_PROMISE(snapshot(kCaFolder) == after);
}

bool put_key(const char *path, const std::string &plain) {
    return WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(plain.data()),
                                  static_cast<int>(plain.size()), path) == 0;
}

void install(FuzzedDataProvider &in) {
    const std::string cert = in.ConsumeRandomLengthString(4096);
    const std::string ca = in.ConsumeRandomLengthString(4096);
    const std::string pkcs1 = in.ConsumeRandomLengthString(4096);
    const std::string pkcs8 = in.ConsumeRemainingBytesAsString();
    if (!fuzz::put_file(kSource, cert.data(), cert.size()) ||
        !fuzz::put_file(kCaSource, ca.data(), ca.size()) || !put_key(kPkcs1, pkcs1) ||
        !put_key(kPkcs8, pkcs8))
        return;
    // A certificate installed before, and a request that waits for its own.
    const struct {
        const char *path, *bytes;
    } old[] = {
        {"/flash0/sec/usr/certs/phone.cer", "the certificate installed before"},
        {"/flash0/sec/usr/certs/root.cer", "its CA"},
        {"/flash0/sec/usr/keys/phoneKey.pfx", "its PKCS #12 file"},
        {"/flash0/sec/usr/misc/phone.csr", "the pending request"},
        {"/flash0/sec/usr/misc/CERT_INSTALL_PENDING", ""},
        {"/flash0/sec/usr/misc/root.cer", "a CA root imported before"},
    };
    for (const auto &f : old)
        if (!fuzz::put_file(f.path, f.bytes, strlen(f.bytes))) return;

    const Tree before = snapshot(kSec);
    const int r = ImportSignedCertificate(kSource, kCaSource);
    Tree now = snapshot(kSec);
    if (r != 0) {
        FUZZ_PROMISE(now == before);
    } else {
        // Only the certificate its CA signed for the handset's own key.
        FUZZ_PROMISE(VerifySignedCert(kSource, kCaSource) == 0);
        FUZZ_PROMISE(verifyCertWithPvtKey(kSource, kPkcs1) == 0);
        FUZZ_PROMISE(now["/flash0/sec/usr/certs/phone.cer"] == cert);
        FUZZ_PROMISE(now["/flash0/sec/usr/certs/root.cer"] == ca);
        FUZZ_PROMISE(now["/flash0/sec/usr/keys/phoneKey.pfx"] != old[2].bytes);
        Tree expected = before;
        for (const char *path :
             {"/flash0/sec/usr/certs/phone.cer", "/flash0/sec/usr/certs/root.cer",
              "/flash0/sec/usr/keys/phoneKey.pfx"})
            expected[path] = now[path];
        for (const char *path :
             {"/flash0/sec/usr/misc/phone.csr", "/flash0/sec/usr/misc/CERT_INSTALL_PENDING",
              "/flash0/sec/usr/misc/root.cer"})
            expected.erase(path);
        FUZZ_PROMISE(now == expected);
    }

    // The CA as a root of its own: taken exactly when it is a certificate.
    const bool der = CheckForCertFileFormat(kCaSource) == 0;
    const Tree ready = snapshot(kSec);
    const int root = ImportCARootCertificate(kCaSource);
    FUZZ_PROMISE((root == 0) == der);
    Tree expected = ready;
    if (root == 0) expected["/flash0/sec/usr/misc/root.cer"] = ca;
    FUZZ_PROMISE(snapshot(kSec) == expected);
}

void by_type(FuzzedDataProvider &in) {
    static const char *const kPaths[] = {
        "/flash0/sec/mic/certs/phone.cer", "/flash0/sec/lsc0/phone.crt",
        "/flash0/sec/usr/certs/phone.cer", "/flash0/sec/misc/authsrvroot.cer",
        "/flash0/sec/mic/certs/root.cer",  "/flash0/sec/mic/certs/mic_ca.cer"};
    const int type = in.ConsumeIntegralInRange(0, 5);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    if (!fuzz::put_file(kPaths[type], bytes.data(), bytes.size())) return;
    for (int t = -1; t <= 6; ++t) {
        CertInfoRecord info;
        memset(&info, 0x55, sizeof info);
        info.id = 77;
        const int rc = getCertData(t, &info);
        FUZZ_PROMISE(info.id == 77);
        if (t < 0 || t > 5) {
            FUZZ_PROMISE(rc == -1 && info.valid == 0);
        } else if (t != type) {
            FUZZ_PROMISE(rc == CERT_FILE_UNREADABLE && info.valid == 0);
        } else {
            FUZZ_PROMISE(rc == 0 || rc == CERT_FILE_UNREADABLE || rc == CERT_FILE_NOT_DER);
            FUZZ_PROMISE((rc == 0) == (CheckForCertFileFormat(kPaths[t]) == 0));
            if (rc == 0) check_record(info);
            if (rc != 0) FUZZ_PROMISE(info.valid == 0);
        }
    }
    FUZZ_PROMISE(fuzz::read_file(kPaths[type]) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/etc", "/tmp", "/flash0"});
    return fuzz::install_device_key() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 2);
    if (!fresh_store()) return 0;
    switch (mode) {
        case 0:
            ca_folder(in);
            break;
        case 1:
            install(in);
            break;
        default:
            by_type(in);
            break;
    }
    return 0;
}
