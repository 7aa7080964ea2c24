/*
 * Turns a certificate file into an owned X.509 object: the path is checked with stat, the bytes
 * are read into an ITEM, and the parser takes them only as one whole DER certificate.
 */
#include "libcertstore/cert_file.h"

#include <sys/stat.h>
#include <syslog.h>

#include "libcertstore/ber_files.h"
#include "libcertstore/cert_store.h"
#include "libcertstore/key_files.h"

namespace certstore {

X509Ptr parse_der_cert(const unsigned char *der, unsigned int n) {
    if (!der || n == 0 || n > static_cast<unsigned int>(LONG_MAX)) return nullptr;
    // The parser moves p past what it consumed, so der stays behind as the start for the length
    // check.
    const unsigned char *p = der;
    X509Ptr cert(sslc::d2i_TC_X509(nullptr, &p, static_cast<long>(n)));
    // A certificate with more after it is no certificate file: the kit's
    // loader refuses it too.
    if (cert && p != der + n) cert.reset();
    return cert;
}

int read_cert_file(const char *path, X509Ptr &cert) {
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        syslog(LOG_DEBUG, "Certificate file %s does not exists", shown(path));
        return CERT_FILE_MISSING;
    }
    ITEM der{};
    if (getBERdataFromFile(&der, path) != 0) {
        syslog(LOG_ERR, "Error reading certificate file or not exist=%s", path);
        return CERT_FILE_UNREADABLE;
    }
    cert = parse_der_cert(der.data, der.len);
    // Freed before the result is tested, so a failed parse does not leak the buffer.
    free_item(der);
    if (!cert) {
        syslog(LOG_ERR, "failed to create  cert struct");
        return CERT_FILE_NOT_DER;
    }
    return 0;
}

}  // namespace certstore
