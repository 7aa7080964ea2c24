// Keys and certificates from files into kit objects, and the readers and
// the writer the library's parts share: each key kind in the forms tried
// for it, in order; certificates only as DER; every file that cannot be
// read or decrypted refused with the reader's status and its log line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "libcertstore/ber_files.h"
#include "libcertstore/key_files.h"
#include "libcertstore/session.h"
#include "tests/lib4619/config/standin.h"
#include "tests/libcertstore/kit.h"

namespace {

using namespace certtest;

// The expected log lines below repeat these paths literally, so path and text have to change
// together.
constexpr const char kKeyFile[] = "/flash0/sec/usr/keys/test.key";
constexpr const char kCertFile[] = "/flash0/sec/usr/certs/test.cer";
constexpr const char kPlain[] = "/flash0/sec/usr/misc/plain.bin";

// Keys and a certificate from the openssl command line, once per binary.
struct Fixtures {
    testbed::TempDir dir;
    // The RSA forms all come from one key and the DSA forms from another, so a case that differs
    // only in its form differs in nothing else.
    Bytes rsaPkcs8, rsaSpki, rsaPkcs1, dsaPkcs8, dsaSpki, certDer, certPem;
    Fixtures() {
        auto run = [](const std::vector<std::string> &args, const Bytes &in = {}) {
            auto r = testbed::openssl(args, in);
            EXPECT_EQ(r.status, 0) << r.err;
            return r.out;
        };
        std::string rsa = dir.file("rsa.pem"), dsa = dir.file("dsa.pem");
        // With -out the key goes to a file in dir and the returned output is not needed; the
        // commands below read that file to produce each DER form.
        run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", rsa});
        rsaPkcs8 = run({"pkcs8", "-topk8", "-nocrypt", "-in", rsa, "-outform", "DER"});
        rsaSpki = run({"pkey", "-in", rsa, "-pubout", "-outform", "DER"});
        rsaPkcs1 = run({"rsa", "-in", rsa, "-traditional", "-outform", "DER"});
        // DSA takes two steps: the domain parameters are generated first, then a key from them.
        run({"genpkey", "-genparam", "-algorithm", "DSA", "-pkeyopt", "dsa_paramgen_bits:1024",
             "-out", dir.file("p.pem")});
        run({"genpkey", "-paramfile", dir.file("p.pem"), "-out", dsa});
        dsaPkcs8 = run({"pkcs8", "-topk8", "-nocrypt", "-in", dsa, "-outform", "DER"});
        dsaSpki = run({"pkey", "-in", dsa, "-pubout", "-outform", "DER"});
        certPem = run({"req", "-x509", "-key", rsa, "-subj", "/C=US/CN=handset", "-days", "3"});
        // Converted from the PEM text on standard input, so both forms hold the very same
        // certificate; a second "req" run would make a different one.
        certDer = run({"x509", "-outform", "DER"}, certPem);
    }
};

const Fixtures &fx() {
    // Built on the first call, so a test that never calls fx() does not run the key generation,
    // and a failing openssl command is reported in whichever test calls first.
    static Fixtures f;
    return f;
}

class Loaders : public cfgtest::StoreTest {
  protected:
    void TearDown() override {
        // A test need not have created all three files: unlink on a missing one merely fails, and
        // its result is ignored.
        for (const char *p : {kKeyFile, kCertFile, kPlain}) unlink(p);
    }
};

TEST_F(Loaders, EachKeyKindLoadsInTheFormsTriedForIt) {
    const Fixtures &f = fx();
    const struct {
        const char *what;
        int type;
        // A reference, not a copy. The fixture's members live until the program ends, and the
        // temporary Bytes() of the empty case lives as long as the array, because brace
        // initialisation of an aggregate extends it.
        const Bytes &file;
        int status;
        cryptoc::B_INFO_TYPE gives;  // the form the loaded key gives the file back in
    } cases[] = {
        {"RSA PKCS #8 private key", CSR_KEY_PRIVATE, f.rsaPkcs8, 0, cryptoc::KI_PKCS_RSAPrivateBER},
        {"DSA PKCS #8 private key", CSR_KEY_PRIVATE, f.dsaPkcs8, 0, cryptoc::KI_DSAPrivateX957BER},
        {"RSA public key", CSR_KEY_PUBLIC, f.rsaSpki, 0, cryptoc::KI_RSAPublicBER},
        {"DSA public key", CSR_KEY_PUBLIC, f.dsaSpki, 0, cryptoc::KI_DSAPublicX957BER},
        {"a public key as private", CSR_KEY_PRIVATE, f.rsaSpki, 0x708, {}},
        {"PKCS #1 as private", CSR_KEY_PRIVATE, f.rsaPkcs1, 0x708, {}},
        {"a private key as public", CSR_KEY_PUBLIC, f.rsaPkcs8, 0x708, {}},
        {"a certificate as public", CSR_KEY_PUBLIC, f.certDer, 0x708, {}},
        {"an empty key", CSR_KEY_PRIVATE, Bytes(), 0x708, {}},
        {"key type 3", 3, f.rsaPkcs8, 0x707, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Even the contents to be refused are properly encrypted, so the reader succeeds and the
        // status comes from the key type or the key's form.
        write_encrypted(kKeyFile, c.file);
        restart_log();
        Keys k;
        // Public keys are loaded into k.pvt as well: both members have the same type, and the
        // first argument alone tells csr_loadKey what to expect.
        ASSERT_EQ(csr_loadKey(c.type, &k.pvt, kKeyFile), c.status);
        if (c.status == 0) {
            // Encoding the loaded key again must give the file's bytes exactly, which shows both
            // that the right form was recognised and that nothing was lost.
            EXPECT_EQ(hex(key_der(k.pvt, c.gives)), hex(c.file));
        } else {
            EXPECT_EQ(k.pvt, nullptr);
            // One line per refused load, although a private key may be RSA or DSA: the failure is
            // logged for the load as a whole, not for each form tried.
            EXPECT_EQ(logged(c.status == 0x708 ? "loadKey: B_SetKeyInfo failed st="
                                               : "loadKey: invalid key type")
                          .size(),
                      1u);
        }
    }
}

TEST_F(Loaders, AKeyFileThatDoesNotDecryptIsTheReadersFailure) {
    const Fixtures &f = fx();
    write_encrypted(kKeyFile, f.rsaPkcs8);
    // The raw encrypted file, header and ciphertext, from which the damaged versions are cut.
    // Dropping 16 bytes shortens the ciphertext, while keeping 5 stops inside the 8-byte header.
    const Bytes good = testbed::read_file(kKeyFile);
    const struct {
        const char *what;
        Bytes content;  // written plain over the key file
        bool exists;
    } cases[] = {
        {"no file", {}, false},
        {"an empty file", Bytes(), true},
        {"the key in plain DER", f.rsaPkcs8, true},
        {"cut in the ciphertext", good.substr(0, good.size() - 16), true},
        {"cut in the header", good.substr(0, 5), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(kKeyFile);
        // Written with write_file, not write_encrypted, since these bytes are meant to stand in
        // the file as they are.
        if (c.exists) testbed::write_file(kKeyFile, c.content);
        restart_log();
        Keys k;
        ASSERT_EQ(csr_loadKey(CSR_KEY_PRIVATE, &k.pvt, kKeyFile), 0x746);
        EXPECT_EQ(k.pvt, nullptr);
        // The two spaces before "failed" belong to the logged text and must be kept for the match.
        EXPECT_EQ(logged("getBERdataFromFile: ReadDataFromEncryptFile  failed "
                         "</flash0/sec/usr/keys/test.key>")
                      .size(),
                  1u);
        EXPECT_EQ(
            logged("loadKey: getBERdataFromFile failed </flash0/sec/usr/keys/test.key>").size(),
            1u);
    }
    // The type is looked at only once the file is read.
    unlink(kKeyFile);
    Keys k;
    EXPECT_EQ(csr_loadKey(7, &k.pvt, kKeyFile), 0x746);
    // The file is still missing here, so 0x707 rather than 0x746 shows that null arguments are
    // refused before any file is opened. An unknown key type gives the same status, and only the
    // log line tells them apart.
    EXPECT_EQ(csr_loadKey(CSR_KEY_PRIVATE, nullptr, kKeyFile), 0x707);
    EXPECT_EQ(csr_loadKey(CSR_KEY_PRIVATE, &k.pvt, nullptr), 0x707);
    EXPECT_EQ(logged("csr_loadKey: null args").size(), 2u);
}

TEST_F(Loaders, AKeyObjectAlreadyThereIsReplaced) {
    const Fixtures &f = fx();
    write_encrypted(kKeyFile, f.rsaSpki);
    Keys k;
    ASSERT_EQ(csr_loadKey(CSR_KEY_PUBLIC, &k.pub, kKeyFile), 0);
    // The same path now holds a key of the other algorithm while k.pub still holds the RSA object,
    // so the DSA form read back below can only come from the second load.
    write_encrypted(kKeyFile, f.dsaSpki);
    // The first object goes (the leak checker would see it otherwise).
    ASSERT_EQ(csr_loadKey(CSR_KEY_PUBLIC, &k.pub, kKeyFile), 0);
    EXPECT_EQ(key_der(k.pub, cryptoc::KI_DSAPublicX957BER), f.dsaSpki);
    unlink(kKeyFile);
    // The old object is given up even though nothing replaces it, so a caller cannot count on
    // keeping its previous key when a reload fails.
    EXPECT_EQ(csr_loadKey(CSR_KEY_PUBLIC, &k.pub, kKeyFile), 0x746);
    EXPECT_EQ(k.pub, nullptr) << "a failed load leaves no key";
}

TEST_F(Loaders, ACertificateLoadsOnlyAsOneDerCertificate) {
    const Fixtures &f = fx();
    Session s;
    ASSERT_EQ(s.status, 0);
    const struct {
        const char *what;
        // Certificates are read as plain files. An empty one is therefore read successfully and
        // refused only by the parser with E_INVALID_BER, whereas an empty key file already fails
        // in the encrypted reader with 0x746.
        Bytes content;
        bool exists;
        int status;
    } cases[] = {
        {"DER", f.certDer, true, 0},
        {"PEM", f.certPem, true, cryptoc::E_INVALID_BER},
        {"cut short", f.certDer.substr(0, f.certDer.size() / 2), true, cryptoc::E_INVALID_BER},
        {"empty", Bytes(), true, cryptoc::E_INVALID_BER},
        {"a key", f.rsaSpki, true, cryptoc::E_INVALID_BER},
        {"no file", {}, false, 0x746},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(kCertFile);
        if (c.exists) testbed::write_file(kCertFile, c.content);
        restart_log();
        cryptoc::CERT_OBJ cert = nullptr;
        ASSERT_EQ(csr_loadCert(&cert, kCertFile, s.app.context), c.status);
        if (c.status == 0) {
            unsigned char *der = nullptr;
            unsigned int len = 0;
            ASSERT_EQ(cryptoc::C_GetCertDER(cert, &der, &len), 0);
            // The certificate object must give back the exact bytes of the file, not merely an
            // equivalent encoding.
            EXPECT_EQ(Bytes(reinterpret_cast<char *>(der), len), f.certDer);
        } else if (c.status == 0x746) {
            EXPECT_EQ(logged("loadCert:getBERdataFromFile failed </flash0/sec/usr/certs/test.cer>")
                          .size(),
                      1u);
        } else {
            // The four contents that are read but not accepted share this one line, with the
            // status in hexadecimal as err=70b.
            EXPECT_EQ(logged("loadCert: C_SetCertBER failed </flash0/sec/usr/certs/test.cer>,"
                             "(err=70b) Invalid or Unsupported File format. Expecting DER format "
                             "certificate file")
                          .size(),
                      1u);
        }
        if (c.status != 0) {
            EXPECT_EQ(cert, nullptr);
        }
        // Runs on every pass: it releases the loaded certificate after a success and gets a null
        // object after a failure.
        cryptoc::C_DestroyCertObject(&cert);
    }
    cryptoc::CERT_OBJ cert = nullptr;
    // The null context alone brings the refusal here, since the other two arguments are valid.
    EXPECT_EQ(csr_loadCert(&cert, kCertFile, nullptr), 0x707);
    EXPECT_EQ(logged("loadCert: null args").size(), 1u);
}

// The plain readers, each over the same files.
struct Read {
    int status;
    Bytes data;
};

Read read_item(const char *path) {
    // Zeroed so that data is null if the reader fails without setting it; free on null does
    // nothing, which lets one line serve both outcomes. The bytes are copied into r before they
    // are freed.
    ITEM item{};
    Read r{getBERdataFromFile(&item, path), {}};
    if (r.status == 0) r.data.assign(reinterpret_cast<char *>(item.data), item.len);
    free(item.data);
    return r;
}

Read read_buffer(const char *path) {
    unsigned char *data = nullptr;
    unsigned int len = 0;
    Read r{getBERdataBufferFromFile(path, &data, &len), {}};
    if (r.status == 0) r.data.assign(reinterpret_cast<char *>(data), len);
    free(data);
    return r;
}

// The text and its terminator.
Read read_text(const char *path) {
    char *text = nullptr;
    Read r{getdataFromFile(path, &text), {}};
    // getdataFromFile reports no length, and strlen would stop at the first zero byte of the
    // binary case. The size is taken from the file itself, plus one to bring the terminator into
    // the comparison.
    if (r.status == 0) r.data.assign(text, testbed::read_file(path).size() + 1);
    free(text);
    return r;
}

TEST_F(Loaders, TheReadersHandOutWholeFilesOrNothing) {
    // The length 4 is given because the literal contains a zero byte, at which the plain
    // constructor would stop. The content is 4 + 5000 + 3 = 5007 bytes, and the "end" behind the
    // zeros shows that reading goes on past them.
    const Bytes binary = Bytes("\x30\x00\x01\xff", 4) + Bytes(5000, '\x00') + "end";
    const struct {
        const char *what;
        const char *path;
        Bytes content;  // written to the path first, unless it is a folder or missing
        int status;
        const char *text;
    } cases[] = {
        {"binary", kPlain, binary, 0, nullptr},
        {"empty", kPlain, Bytes(), 0, nullptr},
        {"missing",
         "/flash0/sec/usr/misc/none",
         {},
         0x746,
         "fopen failed </flash0/sec/usr/misc/none>"},
        {"a folder", "/flash0/sec/usr/misc", {}, 0x746, "fopen failed </flash0/sec/usr/misc>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // This compares addresses, not text: it holds because the rows store kPlain itself. A row
        // that spelled the same path as a literal could miss the match and find no file written.
        if (c.path == kPlain) testbed::write_file(kPlain, c.content);
        for (auto reader : {read_item, read_buffer}) {
            restart_log();
            Read r = reader(c.path);
            EXPECT_EQ(r.status, c.status);
            if (c.status == 0) {
                EXPECT_EQ(r.data, c.content);
            }
            if (c.text) {
                // Both readers are expected to log under the name getBERdataFromFile, including
                // getBERdataBufferFromFile.
                EXPECT_EQ(logged(std::string("getBERdataFromFile: ") + c.text).size(), 1u);
            }
        }
        restart_log();
        Read t = read_text(c.path);
        EXPECT_EQ(t.status, c.status);
        if (c.status == 0) {
            // The character '\0' appends one zero byte, where the string "\0" would append
            // nothing. An empty file thus gives a text of just its terminator.
            EXPECT_EQ(t.data, c.content + '\0');
        }
        if (c.text) {
            EXPECT_EQ(logged(std::string("getdataFromFile: ") + c.text).size(), 1u);
        }
    }

    restart_log();
    ITEM item{};
    unsigned char *data = nullptr;
    unsigned int len = 0;
    char *text = nullptr;
    EXPECT_EQ(getBERdataFromFile(nullptr, kPlain), 0x707);
    EXPECT_EQ(getBERdataFromFile(&item, nullptr), 0x707);
    EXPECT_EQ(getBERdataBufferFromFile(nullptr, &data, &len), 0x707);
    EXPECT_EQ(getBERdataFromEncryptFile(&item, nullptr), 0x707);
    // Four calls through three different functions, all logging under the same name. The text
    // reader below has its own.
    EXPECT_EQ(logged("getBERdataFromFile: null arg").size(), 4u);
    EXPECT_EQ(getdataFromFile(nullptr, &text), 0x707);
    EXPECT_EQ(logged("getdataFromFile: null arg").size(), 1u);
}

TEST_F(Loaders, TheEncryptedReaderGivesTheDataUnderTheSameSpellingOnly) {
    // The length is 3 + 1 + 8 = 12, given explicitly so that the zero byte and what follows it are
    // part of the secret.
    const Bytes secret = Bytes("key\x00material", 12);
    write_encrypted(kKeyFile, secret);
    ITEM item{};
    ASSERT_EQ(getBERdataFromEncryptFile(&item, kKeyFile), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(item.data), item.len), secret);
    // free_item also resets the data pointer, so the item can be passed to the reader again below.
    certstore::free_item(item);
    EXPECT_EQ(item.data, nullptr);

    // The path leads to the same file, but the device key is derived from the path as written.
    // Another spelling gives another key, and the failed decryption is reported like an unreadable
    // file.
    EXPECT_EQ(getBERdataFromEncryptFile(&item, "/flash0/sec/usr/keys/../keys/test.key"), 0x746);
    EXPECT_EQ(logged("getBERdataFromFile: ReadDataFromEncryptFile  failed "
                     "</flash0/sec/usr/keys/../keys/test.key>")
                  .size(),
              1u);
}

TEST_F(Loaders, SaveToFileWritesHeaderDataAndFooterAndNothingElse) {
    const Bytes data = Bytes("MIIB\x00\x01", 6);
    const struct {
        const char *header, *footer;
        Bytes file;
    } cases[] = {
        {nullptr, nullptr, data},
        {"-----BEGIN X-----\r\n", "\r\n-----END X-----\r\n",
         "-----BEGIN X-----\r\n" + data + "\r\n-----END X-----\r\n"},
        {"", nullptr, data},
        {nullptr, "!", data + "!"},
    };
    testbed::write_file(kPlain, Bytes(10000, 'o'));  // a longer old file leaves nothing behind
    for (const auto &c : cases) {
        ASSERT_EQ(saveToFile(reinterpret_cast<const unsigned char *>(data.data()),
                             static_cast<unsigned>(data.size()), c.header, c.footer, kPlain),
                  0);
        EXPECT_EQ(testbed::read_file(kPlain), c.file);
    }
    // Null data is accepted with length 0, which leaves a file of the header alone. With length 6,
    // as further down, it counts as a failed write.
    ASSERT_EQ(saveToFile(nullptr, 0, "only", nullptr, kPlain), 0);
    EXPECT_EQ(testbed::read_file(kPlain), "only");

    EXPECT_EQ(saveToFile(reinterpret_cast<const unsigned char *>(data.data()), 6, nullptr, nullptr,
                         "/flash0/sec/none/out.csr"),
              1);
    EXPECT_EQ(logged("saveToFile: fopen failed, /flash0/sec/none/out.csr").size(), 1u);
    EXPECT_EQ(saveToFile(nullptr, 6, nullptr, nullptr, kPlain), 1);
    EXPECT_EQ(logged("saveToFile: fwrite failed, /flash0/sec/usr/misc/plain.bin").size(), 1u);
    // The earlier content survives only if the target is not emptied before the new data has been
    // written, so opening it directly for truncating would fail this check.
    EXPECT_EQ(testbed::read_file(kPlain), "only") << "a failed write keeps the old file";
}

}  // namespace
