// Encrypted files under the device key of their own path: a secret written
// on one handset reads back only there, and only under the same spelling of
// the path.
#include <fcntl.h>
#include <syslog.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib4619/common/unique_fd.h"
#include "lib4619/fips/device_key.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/encrypted_format.h"
#include "libcertstore/file_replace.h"
#include "platform/crypto/secret.h"

namespace {

// WriteDataToEncryptFile, its new file put in place, or left in staged.
int write_device_file(const unsigned char *data, int len, const char *path,
                      certstore::FileReplacement *staged) {
    // The bound keeps the ciphertext length in an int: padding and the added 0x00 make it at most
    // len + 17, so INT_MAX - 18 is the last len for which that holds with room to spare. NULL data
    // is accepted only with len 0, which stores an empty secret.
    if (!path || len < 0 || len > INT_MAX - 18 || (!data && len > 0)) {
        syslog(LOG_ERR, "WriteDataToEncryptFile : bad arguments, %s", path ? path : "(null)");
        return 1;
    }
    // The key comes from the path as the caller spells it, never from the
    // temporary file's name the new content is first written under.
    certstore::KeyRecord key;
    if (!key.take([&](unsigned char **record, int *length) {
            return GetSystemEncryptKey(path, record, length);
        })) {
        syslog(LOG_ERR, "WriteDataToEncryptFile : GetSystemEncryptKey failed, %s", path);
        return 1;
    }
    // One byte more than the data, zeroed by calloc: EncryptData encrypts len + 1 bytes, and the
    // reader expects that last byte to be 0x00. For len 15 this gives 16 bytes, which padding
    // turns into 32 bytes of ciphertext.
    size_t copySize = static_cast<size_t>(len) + 1;
    crypto::SecretBuffer copy(calloc(1, copySize), copySize);
    if (!copy) {
        syslog(LOG_ERR, "WriteDataToEncryptFile : malloc  failed %s", path);
        return 1;
    }
    if (len > 0) memcpy(copy.get(), data, static_cast<size_t>(len));
    unsigned char *ciphertext = nullptr;
    int encryptedLength = 0;
    if (EncryptData(copy.get(), len, key.bytes.get(), key.length, &ciphertext, &encryptedLength) !=
        0) {
        syslog(LOG_ERR, "WriteDataToEncryptFile : EncryptData failed %s", path);
        return 1;
    }
    std::unique_ptr<unsigned char, decltype(&free)> owned(ciphertext, &free);

    // The one failure that returns -1 instead of 1. It comes after the encryption, so a key or
    // cipher failure leaves the mode of an existing file alone.
    if (!certstore::make_writable(path)) {
        syslog(LOG_ERR, "WriteDataToEncryptFile: setPermission failed, %s", path);
        return -1;
    }
    const auto n = static_cast<uint32_t>(len);
    const auto m = static_cast<uint32_t>(encryptedLength);
    // Without staged, write_encrypted also puts the new file in place. With it, done means only
    // that the content is written and flushed; path keeps its old content until the owner of
    // staged commits.
    switch (staged ? certstore::stage_encrypted(*staged, path, n, ciphertext, m, false)
                   : certstore::write_encrypted(path, n, ciphertext, m, false)) {
        case certstore::WriteStep::done:
            return 0;
        case certstore::WriteStep::open:
            syslog(LOG_ERR, "WriteDataToEncryptFile : fopen failed, %s", path);
            return 1;
        case certstore::WriteStep::data_length:
            syslog(LOG_ERR, "WriteDataToEncryptFile: fwrite datalen  failed, %s", path);
            return 1;
        case certstore::WriteStep::encrypted_length:
            syslog(LOG_ERR, "WriteDataToEncryptFile: fwrite encryptedDataLen failed, %s", path);
            return 1;
        case certstore::WriteStep::ciphertext:
            syslog(LOG_ERR, "WriteDataToEncryptFile: fwrite failed, %s", path);
            return 1;
        // A failed flush is reported as this step too, so a staged write can end here although it
        // never commits.
        case certstore::WriteStep::commit:
            syslog(LOG_ERR, "WriteDataToEncryptFile: cannot put the new file in place, %s: %m",
                   path);
            return 1;
    }
    return 1;
}

}  // namespace

int WriteDataToEncryptFile(const unsigned char *data, int len, const char *path) noexcept {
    return write_device_file(data, len, path, nullptr);
}

// Lets a caller prepare the file now and commit it later through staged. The key is still the one
// for path, so the file reads back only once it lies under that name. Results are those of
// WriteDataToEncryptFile.
int certstore::stage_device_file(const unsigned char *data, int len, const char *path,
                                 FileReplacement &staged) noexcept {
    return write_device_file(data, len, path, &staged);
}

// *data and *len are set only when the result is 0; on failure they keep what the caller had in
// them, so they must not be freed then.
int ReadDataFromEncryptFile(unsigned char **data, int *len, const char *path) noexcept {
    if (!data || !len || !path) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile : bad arguments, %s", path ? path : "(null)");
        return 1;
    }
    l4619::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile : fopen failed, %s", path);
        return 1;
    }
    certstore::KeyRecord key;
    if (!key.take([&](unsigned char **record, int *length) {
            return GetSystemEncryptKey(path, record, length);
        })) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile : GetSystemEncryptKey failed, %s", path);
        return 1;
    }
    // read_encrypted logs its own failures, so its false simply becomes 1 here.
    return certstore::read_encrypted(fd.get(), path, key.bytes.get(), key.length, false, data, len)
               ? 0
               : 1;
}
