// The encrypted file format's header, and writing and reading a whole
// encrypted file, shared by the device-key and the pass-phrase functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib4619/fips/device_key.h"
#include "platform/crypto/secret.h"

namespace certstore {

class FileReplacement;

constexpr size_t kHeaderSize = 8;
constexpr size_t kBlock = 16;

// M for N: the data, its 0x00 byte and 1 to 16 bytes of padding.
constexpr uint64_t encrypted_length_for(uint64_t n) {
    return kBlock * ((n + 1) / kBlock + 1);
}

// A key record as GetSystemEncryptKey and getEncryptKeyUsingPhrase hand it
// out (32 bytes in a 33-byte buffer), cleared and freed when it goes.
struct KeyRecord {
    crypto::SecretBuffer bytes;
    int length = 0;
    // Keeps what make (one of the two, bound to its text) hands out when it
    // returns 0; false otherwise.
    template <typename Make>
    bool take(Make make) {
        unsigned char *record = nullptr;
        if (make(&record, &length) != 0) return false;
        bytes.reset(record, ENCRYPT_KEY_RECORD_LENGTH + 1);
        return true;
    }
};

// Where writing an encrypted file stopped.
enum class WriteStep { done, open, data_length, encrypted_length, ciphertext, commit };

// Replaces path with the header (n, m) and the m ciphertext bytes.
// printLength: print "Data len=%d" once the new file is open, as the
// in-place encryption does.
WriteStep write_encrypted(const char *path, uint32_t n, const unsigned char *ciphertext, uint32_t m,
                          bool printLength);
// As write_encrypted, but the new file is left in file, flushed and not yet
// in place, for the caller to commit (WriteStep::commit: the flush failed).
WriteStep stage_encrypted(FileReplacement &file, const char *path, uint32_t n,
                          const unsigned char *ciphertext, uint32_t m, bool printLength);

// As WriteDataToEncryptFile, but the new file is left in staged, flushed and
// not yet in place, for the caller to commit together with others.
int stage_device_file(const unsigned char *data, int len, const char *path,
                      FileReplacement &staged) noexcept;

// Reads the rest of an encrypted file open on fd and decrypts it with the
// key record, logging each failure with ReadDataFromEncryptFile's texts.
// Before anything is allocated the lengths must fit the file; after the
// decryption, the plaintext must be the N bytes and the 0x00. true with
// *plain (N + 1 bytes) and *n. printLength: print "Data len=%d" once N is
// read, as the in-place decryption does.
bool read_encrypted(int fd, const char *path, const unsigned char *keyRecord, int keyRecordLen,
                    bool printLength, unsigned char **plain, int *n);

}  // namespace certstore
