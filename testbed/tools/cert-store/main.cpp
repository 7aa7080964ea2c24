// cert-store: a handset process that uses the certificate store, for the
// simulated handset and for a person at a shell.
//
//   cert-store import-signed CERT CA  installs the handset's signed certificate
//   cert-store import-ca PATH         imports a CA root
//   cert-store import-auth PATH       adds an authentication-server CA
//   cert-store auth-list              the authentication-server CAs
//   cert-store delete-auth ID         removes the authentication-server CA ID
//   cert-store delete-user            removes the user certificate
//   cert-store details TYPE|PATH      a certificate's details (TYPE 0 to 5)
//   cert-store verify CERT CA         whether CA signed CERT
//   cert-store key-check CERT KEY     whether the PKCS #1 key file is CERT's
//   cert-store mic | lsc [force]      the MIC or LSC set's PKCS #12 file
//   cert-store mfg                    the manufacturing exports
//   cert-store put-key DER PATH       a plain key file (DER) as an encrypted
//                                     key file at PATH
//   cert-store pkcs12 PFX [PUB]       what the openssl command line reads from
//                                     a PKCS #12 file with the device password
//                                     (handed to it on its standard input,
//                                     never shown): the algorithms, the
//                                     certificates, and whether its key is
//                                     the one of the encrypted public key
//                                     file PUB
// The exit status is 0 when the library's call returned 0.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib4619/fips/device_key.h"
#include "libcertstore/ber_files.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/pkcs12_export.h"
#include "testbed/lib/openssl_cli.h"

namespace {

int usage() {
    fprintf(stderr,
            "usage: cert-store import-signed CERT CA | import-ca PATH | import-auth PATH |\n"
            "                  auth-list | delete-auth ID | delete-user | details TYPE|PATH |\n"
            "                  verify CERT CA | key-check CERT KEY | mic | lsc [force] | mfg |\n"
            "                  put-key DER PATH | pkcs12 PFX [PUB]\n");
    return 2;
}

int said(const char *call, int r) {
    printf("%s returned %d (0x%x)\n", call, r, static_cast<unsigned>(r));
    return r == 0 ? 0 : 1;
}

void show(const CertInfoRecord &info) {
    printf("valid=%d subject=%s\n", info.valid, info.subject);
    printf("issuer=%s\n", info.issuer);
    printf("notBefore=%u notAfter=%u\n", info.notBefore, info.notAfter);
}

int details(const char *what) {
    CertInfoRecord info{};
    char *end = nullptr;
    long type = strtol(what, &end, 10);
    int r = *what && !*end ? getCertData(static_cast<int>(type), &info)
                           : getCertDataByFileName(what, &info);
    if (r == 0) show(info);
    return said(*what && !*end ? "getCertData" : "getCertDataByFileName", r);
}

int auth_list() {
    CertInfoRecord list[AUTH_CA_CERT_MAX];
    int count = 0;
    int r = loadAuthCACertList(list, &count);
    for (int i = 0; i < count; ++i)
        printf("id %d: %s (valid until %u)\n", list[i].id, list[i].subject, list[i].notAfter);
    return said("loadAuthCACertList", r);
}

int mfg() {
    char ca[16], root[18];
    int a = ExportManufacturingCACert(ca);
    printf("ExportManufacturingCACert returned %d: \"%s\"\n", a, ca);
    int b = ExportManufacturingRootCert(root);
    printf("ExportManufacturingRootCert returned %d: \"%s\"\n", b, root);
    return a == 0 && b == 0 ? 0 : 1;
}

int put_key(const char *der, const char *path) {
    unsigned char *data = nullptr;
    int len = 0;
    if (crptloadFile(der, &data, &len) != 0) return 1;
    int r = WriteDataToEncryptFile(data, len, path);
    memset(data, 0, static_cast<size_t>(len));
    free(data);
    return said("WriteDataToEncryptFile", r);
}

// Lines of text that begin with one of the prefixes, indented.
void print_lines(const std::string &text, std::initializer_list<const char *> prefixes) {
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        for (const char *p : prefixes)
            if (line.rfind(p, 0) == 0) printf("  %s\n", line.c_str());
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
}

int pkcs12(const char *pfx, const char *pub) {
    char *password = nullptr;
    if (GetCertProtectPassword(&password) != 0 || !password)
        return said("GetCertProtectPassword", 1);
    std::string input = std::string(password) + "\n";
    memset(password, 0, strlen(password));
    free(password);
    struct Clear {
        std::string &text;
        ~Clear() { std::fill(text.begin(), text.end(), '\0'); }
    } clear{input};
    auto run = [&](std::initializer_list<const char *> more) {
        std::vector<std::string> args{"pkcs12", "-in", pfx, "-passin", "stdin"};
        args.insert(args.end(), more.begin(), more.end());
        return testbed::openssl(args, input);
    };
    auto info = run({"-info", "-noout"});
    printf("openssl pkcs12 -info: exit status %d\n", info.status);
    print_lines(info.err, {"MAC", "PKCS7", "Shrouded", "Certificate bag", "Mac verify"});
    if (info.status != 0) return 1;
    printf("the certificates:\n");
    print_lines(run({"-nokeys"}).out, {"subject=", "issuer="});
    if (!pub) return 0;
    auto key = run({"-nocerts", "-nodes"});
    auto spki = testbed::openssl({"pkey", "-pubout", "-outform", "DER"}, key.out);
    ITEM own{};
    bool same = getBERdataFromEncryptFile(&own, pub) == 0 &&
                spki.out == std::string(reinterpret_cast<char *>(own.data), own.len);
    free(own.data);
    printf("its private key %s the one of %s\n", same ? "is" : "is NOT", pub);
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "import-signed" && argc == 4)
        return said("ImportSignedCertificate", ImportSignedCertificate(argv[2], argv[3]));
    if (cmd == "import-ca" && argc == 3)
        return said("ImportCARootCertificate", ImportCARootCertificate(argv[2]));
    if (cmd == "import-auth" && argc == 3)
        return said("ImportAuthSrvRootCertificate", ImportAuthSrvRootCertificate(argv[2]));
    if (cmd == "auth-list" && argc == 2) return auth_list();
    if (cmd == "delete-auth" && argc == 3)
        return said("DeleteAuthCACertById", DeleteAuthCACertById(strtol(argv[2], nullptr, 10)));
    if (cmd == "delete-user" && argc == 2)
        return said("DeleteUserCertificate", DeleteUserCertificate());
    if (cmd == "details" && argc == 3) return details(argv[2]);
    if (cmd == "verify" && argc == 4)
        return said("VerifySignedCert", VerifySignedCert(argv[2], argv[3]));
    if (cmd == "key-check" && argc == 4)
        return said("verifyCertWithPvtKey", verifyCertWithPvtKey(argv[2], argv[3]));
    if (cmd == "mic" && argc == 2) return said("Convert_MIC_To_PKCS12", Convert_MIC_To_PKCS12());
    if (cmd == "lsc" && (argc == 2 || (argc == 3 && strcmp(argv[2], "force") == 0)))
        return said("Convert_LSC_To_PKCS12", Convert_LSC_To_PKCS12(argc == 3));
    if (cmd == "mfg" && argc == 2) return mfg();
    if (cmd == "put-key" && argc == 4) return put_key(argv[2], argv[3]);
    if (cmd == "pkcs12" && (argc == 3 || argc == 4))
        return pkcs12(argv[2], argc == 4 ? argv[3] : nullptr);
    return usage();
}
