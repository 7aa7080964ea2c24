// secret-file: a handset process that keeps secrets in encrypted files, for
// the simulated handset and for a person at a shell.
//
//   secret-file write PATH TEXT       TEXT under the device key of PATH
//   secret-file read PATH             what PATH holds under its device key
//   secret-file encrypt PATH PHRASE   the file, in place, under a pass phrase
//   secret-file decrypt PATH PHRASE   and back
//   secret-file password              whether a certificate-file password is
//                                     built (its length and characters, never
//                                     the password itself)
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/fips/device_key.h"
#include "libcertstore/encrypted_file.h"

namespace {

int usage() {
    fprintf(stderr,
            "usage: secret-file write PATH TEXT | read PATH | encrypt PATH PHRASE |\n"
            "                   decrypt PATH PHRASE | password\n");
    return 2;
}

int write_secret(const char *path, const char *text) {
    int r = WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(text),
                                   static_cast<int>(strlen(text)), path);
    printf("WriteDataToEncryptFile returned %d\n", r);
    return r == 0 ? 0 : 1;
}

int read_secret(const char *path) {
    unsigned char *data = nullptr;
    int length = 0;
    int r = ReadDataFromEncryptFile(&data, &length, path);
    printf("ReadDataFromEncryptFile returned %d", r);
    if (r == 0) printf(": %d bytes \"%.*s\"", length, length, reinterpret_cast<char *>(data));
    printf("\n");
    free(data);
    return r == 0 ? 0 : 1;
}

int password() {
    char *p = nullptr;
    int r = GetCertProtectPassword(&p);
    printf("GetCertProtectPassword returned %d", r);
    if (p) {
        size_t n = strlen(p);
        bool printable = true;
        for (size_t i = 0; i < n; ++i) printable = printable && p[i] >= 33 && p[i] <= 126;
        printf(": %zu characters, %s", n, printable ? "each from '!' to '~'" : "NOT all printable");
        free(p);
    }
    printf("\n");
    return r == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    openlog("secret-file", LOG_PID, LOG_USER);
    if (argc == 4 && strcmp(argv[1], "write") == 0) return write_secret(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "read") == 0) return read_secret(argv[2]);
    if (argc == 4 && strcmp(argv[1], "encrypt") == 0) {
        int r = EncryptFile(argv[2], argv[3]);
        printf("EncryptFile returned %d\n", r);
        return r == 0 ? 0 : 1;
    }
    if (argc == 4 && strcmp(argv[1], "decrypt") == 0) {
        int r = DecryptFile(argv[2], argv[3]);
        printf("DecryptFile returned %d\n", r);
        return r == 0 ? 0 : 1;
    }
    if (argc == 2 && strcmp(argv[1], "password") == 0) return password();
    return usage();
}
