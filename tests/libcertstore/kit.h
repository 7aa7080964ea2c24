// What the tests of sessions, keys and the random generator share: a
// session for the length of a test, a provider seeded from an item of the
// test's choosing, the random bytes either gives, and key files read back by
// the openssl command line alone. The tests link the library's code with
// the kit layer, so the kit objects they handle are the library's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libcertstore/encrypted_file.h"
#include "libcertstore/random_provider.h"
#include "libcertstore/session.h"
#include "tests/libcertstore/encrypted.h"

namespace certtest {

using testbed::text::hex;

// A crypto session as the library opens it.
struct Session {
    CsrAppContext app{};
    int status;
    Session() : status(csr_app_init(&app)) {}
    ~Session() { cleanup_csr_app(&app.context); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    cryptoc::B_ALGORITHM_OBJ random() {
        cryptoc::B_ALGORITHM_OBJ r = nullptr;
        EXPECT_EQ(cryptoc::C_GetRandomObject(app.context, &r), 0);
        return r;
    }
};

// n bytes from a random object, and the generation's status.
inline Bytes take(cryptoc::B_ALGORITHM_OBJ random, size_t n, int *status = nullptr) {
    Bytes out(n, '\0');
    int s = cryptoc::B_GenerateRandomBytes(random, reinterpret_cast<unsigned char *>(out.data()),
                                           static_cast<unsigned>(n), nullptr);
    if (status) *status = s;
    return out;
}

// The default provider on its own, seeded from an item (mode 0) or, with
// none, from the handset's sources.
struct Provider {
    cryptoc::SERVICE_FUNCS funcs{};
    SERVICE_HANDLE handle = nullptr;
    int status;
    explicit Provider(const Bytes *seed = nullptr) {
        ITEM item{
            seed ? reinterpret_cast<unsigned char *>(const_cast<char *>(seed->data())) : nullptr,
            seed ? static_cast<unsigned>(seed->size()) : 0};
        status = S_InitializeDefaultCSP(nullptr, seed ? &item : nullptr, &funcs, &handle);
    }
    ~Provider() {
        if (funcs.Finalize) funcs.Finalize(nullptr, handle);
    }
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    DefaultCspHandle *csp() const { return static_cast<DefaultCspHandle *>(handle); }
    cryptoc::B_ALGORITHM_OBJ random() const { return csp() ? csp()->randomObject : nullptr; }
};

// The data of an encrypted file under the device key of its path, as
// openssl decrypts it: the N data bytes (the 0x00 after them checked).
inline Bytes decrypt_with_openssl(const std::string &path) {
    Bytes file = testbed::read_file(path);
    if (file.size() < 8) {
        ADD_FAILURE() << path << " is no encrypted file";
        return {};
    }
    auto plain = openssl_cbc(true, device_record(path.c_str()), file.substr(8));
    EXPECT_EQ(plain.status, 0) << plain.err;
    uint32_t n = le32(file, 0);
    EXPECT_EQ(plain.out.size(), size_t{n} + 1) << path;
    EXPECT_EQ(plain.out.substr(n), Bytes(1, '\0')) << path;
    return plain.out.substr(0, n);
}

// Writes data as an encrypted file under the device key of path.
inline void write_encrypted(const std::string &path, const Bytes &data) {
    ASSERT_EQ(WriteDataToEncryptFile(reinterpret_cast<const unsigned char *>(data.data()),
                                     static_cast<int>(data.size()), path.c_str()),
              0);
}

// "openssl ARGS" over DER bytes on its standard input; its output, its
// status expected 0.
inline std::string openssl_on(const std::vector<std::string> &args, const Bytes &der) {
    auto r = testbed::openssl(args, der);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The DER a key object gives in a form ("" when it gives none).
inline Bytes key_der(cryptoc::B_KEY_OBJ key, cryptoc::B_INFO_TYPE form) {
    void *info = nullptr;
    if (cryptoc::B_GetKeyInfo(&info, key, form) != 0) return {};
    const auto *item = static_cast<const ITEM *>(info);
    return Bytes(reinterpret_cast<char *>(item->data), item->len);
}

// The kit's key objects, destroyed with the test.
struct Keys {
    cryptoc::B_KEY_OBJ pub = nullptr, pvt = nullptr;
    Keys() = default;
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
    ~Keys() {
        cryptoc::B_DestroyKeyObject(&pub);
        cryptoc::B_DestroyKeyObject(&pvt);
    }
};

}  // namespace certtest
