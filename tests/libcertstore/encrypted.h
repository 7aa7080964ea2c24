// What the encrypted-file tests share: the file's header read as the format
// lays it out, key records made by the openssl command line (independently
// of the library), and openssl's own AES-128-CBC over a file's ciphertext.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib4619/fips/device_key.h"
#include "testbed/common/journal_text.h"
#include "testbed/lib/openssl_cli.h"
#include "testbed/lib/testbed.h"

namespace certtest {

using Bytes = std::string;

inline uint32_t le32(const Bytes &b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

inline Bytes le32_bytes(uint32_t v) {
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

// M for N, as the format gives it.
inline uint32_t encrypted_length(uint32_t n) {
    return 16 * ((n + 1) / 16 + 1);
}

// Data that shows where each byte went.
inline Bytes pattern(size_t n, unsigned seed = 1) {
    Bytes b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + seed * 31 + i / 256) & 0xff);
    return b;
}

// The record of a pass phrase: SHA-1 bytes 0-17, then MD5 bytes 0-13.
inline Bytes phrase_record(const std::string &phrase) {
    auto sha1 = testbed::openssl({"dgst", "-sha1", "-binary"}, phrase);
    auto md5 = testbed::openssl({"dgst", "-md5", "-binary"}, phrase);
    EXPECT_EQ(sha1.status, 0);
    EXPECT_EQ(md5.status, 0);
    return sha1.out.substr(0, 18) + md5.out.substr(0, 14);
}

// The device key record of a path, from lib4619.
inline Bytes device_record(const char *path) {
    unsigned char *record = nullptr;
    int length = 0;
    EXPECT_EQ(GetSystemEncryptKey(path, &record, &length), 0);
    if (!record) return {};
    Bytes out(reinterpret_cast<char *>(record), 32);
    free(record);
    return out;
}

// openssl enc over bytes with a key record (IV 0-15, key 16-31).
inline testbed::CommandResult openssl_cbc(bool decrypt, const Bytes &record, const Bytes &in) {
    using testbed::text::hex;
    return testbed::openssl({"enc", decrypt ? "-d" : "-e", "-aes-128-cbc", "-K",
                             hex(record.substr(16, 16)), "-iv", hex(record.substr(0, 16))},
                            in);
}

// A whole encrypted file of data under a record, made by openssl alone.
inline Bytes openssl_encrypted_file(const Bytes &data, const Bytes &record) {
    auto r = openssl_cbc(false, record, data + '\0');
    EXPECT_EQ(r.status, 0) << r.err;
    return le32_bytes(static_cast<uint32_t>(data.size())) +
           le32_bytes(static_cast<uint32_t>(r.out.size())) + r.out;
}

}  // namespace certtest
