// Encrypting and decrypting a whole file in place under a pass phrase. The
// new content replaces the old in one rename, so a failure on the way leaves
// the file as it was.
#include <fcntl.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib4619/common/unique_fd.h"
#include "lib4619/fips/device_key.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/encrypted_format.h"
#include "libcertstore/file_replace.h"
#include "platform/crypto/secret.h"

// Encryption loads the whole file, derives a key record from the phrase, encrypts in memory and
// hands the result to write_encrypted. Decryption reads and decrypts through an open descriptor,
// then saves the plain bytes with cryptSaveToFile. Both get their record by running
// getEncryptKeyUsingPhrase inside KeyRecord::take, and that function refuses an empty phrase. In
// both, the file's content is replaced only as the last step, once the complete result is in
// memory. EncryptFile reports 22 for a null argument and a negative number by failing step;
// DecryptFile reports 1 for any failure.
int EncryptFile(const char *path, const char *phrase) noexcept {
    if (!path || !phrase) return 22;
    unsigned char *loaded = nullptr;
    int n = 0;
    if (crptloadFile(path, &loaded, &n) != 0) {
        syslog(LOG_ERR, " EncryptFile:Error while reading file %s", path);
        return -1;
    }
    crypto::SecretBuffer file(loaded, static_cast<size_t>(n));
    certstore::KeyRecord key;
    if (!key.take([&](unsigned char **record, int *length) {
            return getEncryptKeyUsingPhrase(phrase, record, length);
        })) {
        syslog(LOG_ERR, " EncryptFile:Error while getting the encryption key");
        return -2;
    }
    // The file's bytes and the 0x00 the format puts after them.
    crypto::SecretBuffer plain(calloc(1, static_cast<size_t>(n) + 1), static_cast<size_t>(n) + 1);
    unsigned char *ciphertext = nullptr;
    int m = 0;
    if (plain) memcpy(plain.get(), file.get(), static_cast<size_t>(n));
    // EncryptData is told n, not the buffer's size: for a 10-byte file the buffer has 11 bytes,
    // the last one 0x00, and n is 10. The same 10 is later written as the data length.
    if (!plain || EncryptData(plain.get(), n, key.bytes.get(), key.length, &ciphertext, &m) != 0) {
        syslog(LOG_ERR, "EncryptFile : EncryptData failed %s", path);
        return -3;
    }
    // The ciphertext was allocated by EncryptData and is released with free on each return below.
    std::unique_ptr<unsigned char, decltype(&free)> owned(ciphertext, &free);

    if (!certstore::make_writable(path)) {
        syslog(LOG_ERR, "EncryptFile: setPermission failed, %s", path);
        return -4;
    }
    // The result names the step that failed, which picks the log line and the return value. A
    // failed ciphertext write and a failed commit both give -8, so only the log tells them apart.
    switch (certstore::write_encrypted(path, static_cast<uint32_t>(n), ciphertext,
                                       static_cast<uint32_t>(m), true)) {
        case certstore::WriteStep::done:
            return 0;
        case certstore::WriteStep::open:
            syslog(LOG_ERR, "EncryptFile : fopen failed, %s", path);
            return -5;
        case certstore::WriteStep::data_length:
            syslog(LOG_ERR, "EncryptFile: fwrite datalen  failed, %s", path);
            return -6;
        case certstore::WriteStep::encrypted_length:
            syslog(LOG_ERR, "EncryptFile: fwrite encryptedDataLen failed, %s", path);
            return -7;
        case certstore::WriteStep::ciphertext:
            syslog(LOG_ERR, "EncryptFile: fwrite failed, %s", path);
            return -8;
        case certstore::WriteStep::commit:
            syslog(LOG_ERR, "EncryptFile: cannot put the new file in place, %s: %m", path);
            return -8;
    }
    return -8;
}

// The phrase must be the one the file was encrypted under, since the record is derived again from
// it alone.
int DecryptFile(const char *path, const char *phrase) noexcept {
    if (!path || !phrase) return 1;
    l4619::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile : fopen failed, %s", path);
        return 1;
    }
    certstore::KeyRecord key;
    if (!key.take([&](unsigned char **record, int *length) {
            return getEncryptKeyUsingPhrase(phrase, record, length);
        })) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile : GetSystemEncryptKey failed, %s", path);
        return 1;
    }
    unsigned char *plain = nullptr;
    int n = 0;
    if (!certstore::read_encrypted(fd.get(), path, key.bytes.get(), key.length, true, &plain, &n))
        return 1;
    // The buffer is one byte longer than the n data bytes, for the 0x00 the format puts after
    // them; the save below passes n, so that byte stays out of the file.
    crypto::SecretBuffer owned(plain, static_cast<size_t>(n) + 1);
    // All the content is in memory now, so the old file is closed before its replacement is put in
    // place.
    fd.reset();
    if (cryptSaveToFile(path, plain, n) != 0) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile : cryptSaveToFile failed, %s", path);
        return 1;
    }
    return 0;
}
