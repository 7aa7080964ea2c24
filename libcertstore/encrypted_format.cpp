/*
 * Writes and reads the layout of encrypted files: two little-endian lengths, then the ciphertext.
 * The writer takes ciphertext that is already made and passes it through a FileReplacement, so the
 * target changes only at the commit, and a WriteStep names the step that failed. The reader works
 * on a descriptor its caller opened, checks both lengths against the file's size before it
 * allocates, then decrypts and checks the plaintext's length and final 0x00.
 */
#include "libcertstore/encrypted_format.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "lib4619/common/full_io.h"
#include "libcertstore/encrypted_file.h"
#include "libcertstore/file_replace.h"
#include "platform/crypto/secret.h"

namespace certstore {

namespace {

// Byte by byte, so the file does not depend on the processor's byte order: 0x120 is stored as 20
// 01 00 00.
void put_le32(unsigned char out[4], uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_le32(const unsigned char in[4]) {
    // Each byte is widened before its shift; as a promoted int, a top byte of 0x80 or more would
    // be shifted into the sign bit.
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

// The lengths of a file this format wrote: M follows from N, and the file
// ends right after the ciphertext.
bool lengths_fit(uint32_t n, uint32_t m, off_t size) {
    // For N = 20 the 21 plaintext bytes pad to M = 32, and the file must be 40 bytes long. N stays
    // below INT_MAX so that N + 1 fits an int in read_encrypted.
    return n < INT_MAX && m == encrypted_length_for(n) && size >= 0 &&
           static_cast<uint64_t>(size) == kHeaderSize + m;
}

}  // namespace

WriteStep write_encrypted(const char *path, uint32_t n, const unsigned char *ciphertext, uint32_t m,
                          bool printLength) {
    FileReplacement file;
    WriteStep step = stage_encrypted(file, path, n, ciphertext, m, printLength);
    // Returning without the commit leaves the old file as it was.
    if (step != WriteStep::done) return step;
    return file.commit() ? WriteStep::done : WriteStep::commit;
}

WriteStep stage_encrypted(FileReplacement &file, const char *path, uint32_t n,
                          const unsigned char *ciphertext, uint32_t m, bool printLength) {
    if (!file.open(path)) return WriteStep::open;
    if (printLength) printf("Data len=%d\n", static_cast<int>(n));
    unsigned char word[4];
    put_le32(word, n);
    if (!file.write(word, sizeof word)) return WriteStep::data_length;
    put_le32(word, m);
    if (!file.write(word, sizeof word)) return WriteStep::encrypted_length;
    if (!file.write(ciphertext, m)) return WriteStep::ciphertext;
    // Flushed before any commit, so the rename cannot put in place content that has not reached
    // the flash.
    if (!file.flush()) return WriteStep::commit;
    return WriteStep::done;
}

// Expects fd at the start of the file and leaves it open. *plain and *n are set only on true.
bool read_encrypted(int fd, const char *path, const unsigned char *keyRecord, int keyRecordLen,
                    bool printLength, unsigned char **plain, int *n) {
    unsigned char word[4];
    size_t got = l4619::read_full(fd, word, sizeof word);
    if (got != sizeof word) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile: fread failed, %s,errno=%d,len=%d", path, errno,
               static_cast<int>(got));
        return false;
    }
    uint32_t dataLength = get_le32(word);
    if (printLength) printf("Data len=%d\n", static_cast<int>(dataLength));
    got = l4619::read_full(fd, word, sizeof word);
    if (got != sizeof word) {
        syslog(LOG_ERR,
               "ReadDataFromEncryptFile: fread encryptedDataLen failed, %s,errno=%d,len=%d", path,
               errno, static_cast<int>(got));
        return false;
    }
    uint32_t encryptedLength = get_le32(word);

    struct stat st;
    // Done before the malloc, so a damaged header cannot ask for more memory than the file's size
    // justifies.
    if (fstat(fd, &st) < 0 || !lengths_fit(dataLength, encryptedLength, st.st_size)) {
        syslog(LOG_ERR,
               "ReadDataFromEncryptFile: lengths do not fit the file, %s,datalen=%u,"
               "encryptedDataLen=%u,filesize=%lld",
               path, dataLength, encryptedLength, static_cast<long long>(st.st_size));
        return false;
    }

    auto *ciphertext = static_cast<unsigned char *>(malloc(size_t{encryptedLength} + 1));
    if (!ciphertext) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile:  malloc failed");
        return false;
    }
    got = l4619::read_full(fd, ciphertext, encryptedLength);
    if (got != encryptedLength) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile: fread failed, %s,errno=%d,len=%d", path, errno,
               static_cast<int>(got));
        free(ciphertext);
        return false;
    }

    unsigned char *out = nullptr;
    int outLength = 0;
    // DecryptData takes its input length minus one: for M = 32 it is given 31.
    int status = DecryptData(ciphertext, static_cast<int>(encryptedLength) - 1, keyRecord,
                             keyRecordLen, &out, &outLength);
    free(ciphertext);
    // A wrong key passes the padding check about once in 256 tries; the
    // 0x00 after the data and the length from the header catch most of
    // those. Without a MAC in the format no check can catch them all.
    if (status == 0 && (outLength != static_cast<int>(dataLength) + 1 || out[dataLength] != 0)) {
        crypto::free_secret(out, static_cast<size_t>(outLength));
        // The number DecryptData gives for its final step, so both kinds of failure take the one
        // path below.
        status = -7;
    }
    if (status != 0) {
        syslog(LOG_ERR, "ReadDataFromEncryptFile : DecryptData failed, %s", path);
        return false;
    }
    *plain = out;
    *n = static_cast<int>(dataLength);
    return true;
}

}  // namespace certstore
