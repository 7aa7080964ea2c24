// What the certificate store's tests share: certificates made by the
// openssl command line at test time (nothing secret is checked in), the
// handset's key pair and request as the request job writes them, and the
// store's files put in place and read back.
//
//   ca         "Velto Test CA", self-signed, valid 2010-2040
//   phone      the handset's certificate: the request job's own request
//              signed by ca, valid 2020-2030
//   expired    the handset's key, signed by ca, valid 2015-2016
//   foreign    another key, signed by ca
//   otherCa    a second CA that signed nothing here
//   badSig     phone with one bit of its signature changed
//   md2        phone labelled as signed with md2WithRSAEncryption
//   truncated  phone cut in half; random: bytes that are no certificate
//   pem        phone in PEM
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib4619/fips/device_key.h"
#include "libcertstore/ber_files.h"
#include "libcertstore/csr.h"
#include "libcertstore/key_files.h"
#include "libcertstore/session.h"
#include "tests/lib4619/config/standin.h"
#include "tests/libcertstore/kit.h"

namespace certtest {

constexpr const char kHandsetKeyBase[] = "/flash0/sec/usr/keys/phoneKey";
constexpr const char kHandsetRequest[] = "/flash0/sec/usr/misc/phone.csr";
// Validity of the fixtures, in seconds since 1970.
constexpr uint32_t k2010 = 1262304000, k2015 = 1420070400, k2016 = 1451606400, k2020 = 1577836800,
                   k2030 = 1893456000, k2040 = 2208988800;

// A CA of the openssl command line: its key and certificate in a folder of
// their own, and what it signs.
class OpensslCa {
  public:
    // A root CA, self-signed; or, with a parent, an intermediate CA the
    // parent signed.
    OpensslCa(const testbed::TempDir &dir, const std::string &name, const std::string &subject,
              const OpensslCa *parent = nullptr)
        : dir_(dir.file(name)) {
        mkdir(dir_.c_str(), 0700);
        testbed::write_file(dir_ + "/index.txt", "");
        testbed::write_file(dir_ + "/serial", "1000\n");
        testbed::write_file(dir_ + "/ca.cnf", config());
        key_ = dir_ + "/ca.key";
        run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key_});
        std::string csr = request(key_, subject, "");
        if (parent) {
            certPem_ = parent->sign_pem(csr, "20100101000000Z", "20400101000000Z", "ca_cert");
        } else {
            certPem_ = dir_ + "/ca.pem";
            run({"ca", "-batch", "-config", dir_ + "/ca.cnf", "-selfsign", "-keyfile", key_, "-in",
                 csr, "-extensions", "ca_cert", "-startdate", "20100101000000Z", "-enddate",
                 "20400101000000Z", "-notext", "-out", certPem_});
        }
        der_ = to_der(certPem_);
    }

    const Bytes &der() const { return der_; }
    const std::string &key() const { return key_; }
    const std::string &pem() const { return certPem_; }

    // A PKCS #10 request for key (PEM, or DER with form "DER") made by the
    // openssl command line: the path of the request.
    std::string request(const std::string &key, const std::string &subject,
                        const std::string &form) const {
        std::string out = dir_ + "/req" + std::to_string(++n_) + ".pem";
        std::vector<std::string> args{"req", "-new", "-key", key, "-subj", subject, "-out", out};
        if (!form.empty()) args.insert(args.begin() + 4, {"-keyform", form});
        run(args);
        return out;
    }

    // The request signed as a certificate valid from start to end
    // (YYYYMMDDHHMMSSZ), in DER, its subject as the request has it.
    Bytes sign(const std::string &csr, const std::string &start, const std::string &end,
               const std::string &extensions = "user_cert") const {
        return to_der(sign_pem(csr, start, end, extensions));
    }
    // The same, as the path of the PEM file.
    std::string sign_pem(const std::string &csr, const std::string &start, const std::string &end,
                         const std::string &extensions) const {
        std::string out = dir_ + "/cert" + std::to_string(++n_) + ".pem";
        run({"ca", "-batch", "-config", dir_ + "/ca.cnf", "-cert", certPem_, "-keyfile", key_,
             "-in", csr, "-extensions", extensions, "-startdate", start, "-enddate", end, "-notext",
             "-out", out});
        return out;
    }

    static Bytes to_der(const std::string &pem) {
        return run({"x509", "-in", pem, "-outform", "DER"});
    }

  private:
    static Bytes run(const std::vector<std::string> &args) {
        auto r = testbed::openssl(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    std::string config() const {
        return "[ca]\ndefault_ca = fixture\n[fixture]\ndatabase = " + dir_ +
               "/index.txt\nnew_certs_dir = " + dir_ + "\nserial = " + dir_ +
               "/serial\ndefault_md = sha256\npolicy = anything\nunique_subject = no\n"
               "preserve = yes\n"
               "[anything]\ncountryName = optional\nstateOrProvinceName = optional\n"
               "localityName = optional\norganizationName = optional\n"
               "organizationalUnitName = optional\nemailAddress = optional\n"
               "commonName = supplied\n"
               "[ca_cert]\nbasicConstraints = critical,CA:true\nkeyUsage = keyCertSign,cRLSign\n"
               "subjectKeyIdentifier = hash\n"
               "[user_cert]\nbasicConstraints = CA:false\n";
    }

    std::string dir_, key_, certPem_;
    Bytes der_;
    mutable int n_ = 0;
};

// What the handset's request job leaves: its three key files and its
// request (PEM), exactly as the job wrote them.
struct HandsetKeys {
    Bytes pub, pkcs8, pkcs1, request;
    Bytes pkcs8Der;  // the private key in the clear, for openssl's other requests

    static void put(char (&field)[32], const char *text) {
        memset(field, 0, sizeof field);
        strncpy(field, text, sizeof field - 1);
    }

    // The job, for the subject "/C=US/ST=Texas/L=Austin/O=Velto/OU=Handsets/CN=handset-0042".
    static HandsetKeys generate() {
        CsrRequestData data{};
        put(data.C, "US");
        put(data.ST, "Texas");
        put(data.L, "Austin");
        put(data.O, "Velto");
        put(data.OU, "Handsets");
        put(data.emailAddress, " ");  // left out
        put(data.CN, "handset-0042");
        data.keyBits = 1024;
        HandsetKeys k;
        EXPECT_EQ(generateCSR(data), 0);
        k.pub = testbed::read_file(path("pub"));
        k.pkcs8 = testbed::read_file(path("pvtPKCS8"));
        k.pkcs1 = testbed::read_file(path("pvtPKCS1"));
        k.request = testbed::read_file(kHandsetRequest);
        ITEM der{};
        EXPECT_EQ(getBERdataFromEncryptFile(&der, path("pvtPKCS8").c_str()), 0);
        k.pkcs8Der.assign(reinterpret_cast<char *>(der.data), der.len);
        certstore::free_item(der);
        return k;
    }

    static std::string path(const char *suffix) {
        return std::string(kHandsetKeyBase) + "." + suffix;
    }

    // Puts the key files back, as the request job left them.
    void restore() const {
        testbed::write_file(path("pub"), pub);
        testbed::write_file(path("pvtPKCS8"), pkcs8);
        testbed::write_file(path("pvtPKCS1"), pkcs1);
    }
};

// Every fixture, made once per test binary.
struct StoreFixtures {
    testbed::TempDir dir;
    HandsetKeys keys = HandsetKeys::generate();
    OpensslCa ca{dir, "ca", "/C=US/O=Velto/CN=Velto Test CA"};
    OpensslCa otherCa{dir, "other", "/C=US/O=Elsewhere/CN=Other CA"};
    // The subject the handset's request carries, in its order.
    std::string subject = "/C=US/ST=Texas/L=Austin/O=Velto/OU=Handsets/CN=handset-0042";
    Bytes phone, expired, foreign, badSig, md2, truncated, random, pem;

    StoreFixtures() {
        testbed::write_file(dir.file("handset.key"), keys.pkcs8Der, 0600);
        // The CA signs the job's own request.
        std::string request = dir.file("handset.csr");
        testbed::write_file(request, keys.request);
        phone = ca.sign(request, "20200101000000Z", "20300101000000Z");
        expired = ca.sign(request, "20150101000000Z", "20160101000000Z");

        std::string other = dir.file("foreign.key");
        auto r = testbed::openssl(
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", other});
        EXPECT_EQ(r.status, 0) << r.err;
        foreign = ca.sign(ca.request(other, subject, ""), "20200101000000Z", "20300101000000Z");

        badSig = phone;
        badSig[badSig.size() - 5] ^= 0x01;
        md2 = relabelled_md2(phone);
        truncated = phone.substr(0, phone.size() / 2);
        random = pattern(phone.size(), 7);
        pem = testbed::openssl({"x509", "-inform", "DER"}, phone).out;
    }

    // The fixture's file in the scratch folder, written on first use.
    std::string file(const std::string &name, const Bytes &content) const {
        std::string path = dir.file(name);
        if (!testbed::file_exists(path)) testbed::write_file(path, content);
        return path;
    }

  private:
    // Both of the certificate's signature algorithm identifiers say md2:
    // still a certificate, but one no OpenSSL of Debian's can check.
    static Bytes relabelled_md2(Bytes der) {
        const Bytes sha256 = "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b";
        const Bytes md2 = "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x02";
        int replaced = 0;
        for (size_t at = der.find(sha256); at != Bytes::npos; at = der.find(sha256, at + 1)) {
            der.replace(at, sha256.size(), md2);
            ++replaced;
        }
        EXPECT_EQ(replaced, 2);
        return der;
    }
};

inline const StoreFixtures &store_fixtures() {
    static StoreFixtures f;
    return f;
}

// The one-line form of a DER certificate's subject or issuer, as openssl
// gives it ("-nameopt compat": /C=US/O=...).
inline std::string openssl_name(const Bytes &der, const char *which) {
    auto r =
        testbed::openssl({"x509", "-inform", "DER", "-noout", which, "-nameopt", "compat"}, der);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string line = r.out.substr(0, r.out.find('\n'));
    return line.substr(line.find('=') + 1);
}

// The certificate-file password, from lib4619.
inline std::string cert_password() {
    char *password = nullptr;
    EXPECT_EQ(GetCertProtectPassword(&password), 0);
    std::string out = password ? password : "";
    free(password);
    return out;
}

// DER of each certificate in PEM text, in order.
inline std::vector<Bytes> pem_certs_to_der(const std::string &pem) {
    std::vector<Bytes> out;
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
        size_t stop = pem.find(end, at);
        if (stop == std::string::npos) break;
        auto r = testbed::openssl({"x509", "-outform", "DER"},
                                  pem.substr(at, stop + end.size() - at) + "\n");
        EXPECT_EQ(r.status, 0) << r.err;
        out.push_back(r.out);
    }
    return out;
}

// A PKCS #12 file as the openssl command line reads it with a password
// (given on its standard input, never on its command line).
struct Pkcs12Read {
    int status = -1;
    std::string info;               // what -info tells of the algorithms, the MAC and the bags
    std::vector<Bytes> certs, cas;  // the certificate (the one with a key) and the CAs, DER
    std::vector<Bytes> keys;        // each private key's SubjectPublicKeyInfo
};

inline Pkcs12Read read_pkcs12(const std::string &path, const std::string &password) {
    Pkcs12Read r;
    auto pkcs12 = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"pkcs12", "-in", path, "-passin", "stdin"});
        return testbed::openssl(args, password + "\n");
    };
    auto info = pkcs12({"-info", "-noout"});
    r.status = info.status;
    r.info = info.err;
    if (r.status != 0) return r;
    r.certs = pem_certs_to_der(pkcs12({"-nokeys", "-clcerts"}).out);
    r.cas = pem_certs_to_der(pkcs12({"-nokeys", "-cacerts"}).out);
    std::string keys = pkcs12({"-nocerts", "-nodes"}).out;
    const std::string begin = "-----BEGIN PRIVATE KEY-----", end = "-----END PRIVATE KEY-----";
    for (size_t at = keys.find(begin); at != std::string::npos; at = keys.find(begin, at + 1)) {
        size_t stop = keys.find(end, at);
        auto pub = testbed::openssl({"pkey", "-pubout", "-outform", "DER"},
                                    keys.substr(at, stop + end.size() - at) + "\n");
        EXPECT_EQ(pub.status, 0) << pub.err;
        r.keys.push_back(pub.out);
    }
    return r;
}

// The salts of the file's password-based encryptions
// (pbeWithSHAAnd3-KeyTripleDES-CBC), which stand in the clear with their
// iteration count: each found with its parameters as they must be, 8 salt
// bytes and the count.
inline std::vector<Bytes> pbe_salts(const Bytes &pfx, unsigned iterations) {
    const Bytes oid = Bytes("\x06\x0a\x2a\x86\x48\x86\xf7\x0d\x01\x0c\x01\x03", 12);
    const Bytes params = Bytes("\x30\x0e\x04\x08", 4);
    const Bytes count = Bytes("\x02\x02", 2) + static_cast<char>(iterations >> 8) +
                        static_cast<char>(iterations & 0xff);
    std::vector<Bytes> salts;
    for (size_t at = pfx.find(oid); at != Bytes::npos; at = pfx.find(oid, at + 1)) {
        size_t p = at + oid.size();
        EXPECT_EQ(pfx.substr(p, 4), params) << "the parameters of the PBE at " << at;
        EXPECT_EQ(pfx.substr(p + 12, 4), count) << "the iteration count of the PBE at " << at;
        salts.push_back(pfx.substr(p + 4, 8));
    }
    return salts;
}

// Removes everything the store keeps: its folders stay, empty.
inline void clear_store() {
    testbed::run_command({"sh", "-c",
                          "rm -f /flash0/sec/usr/*/* /flash0/sec/usr/misc/.??* "
                          "/flash0/sec/mic/*/* /flash0/sec/lsc0/* /flash0/sec/lsc0/keys/* "
                          "/flash0/sec/misc/* /flash1/zantCert/keys/* /htdocs/* 2>/dev/null; "
                          "true"});
}

// A test of the store: it starts and ends with the store's folders empty,
// against a freshly loaded configuration store (the device key needs its
// manufacturing record).
class CertStoreTest : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        cfgtest::StoreTest::SetUp();
        clear_store();
    }
    void TearDown() override { clear_store(); }
    static const StoreFixtures &fx() { return store_fixtures(); }
};

// The names in a folder, hidden ones too, one a line.
inline std::string listing(const char *folder) {
    return testbed::run_command({"ls", "-A", folder}).out;
}

}  // namespace certtest
