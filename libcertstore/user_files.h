// The files of the handset's user certificate set that the request job
// writes, removes or reads.
#pragma once

namespace certstore {

// The user key pair's base path: its three key files are base.pub,
// base.pvtPKCS8 and base.pvtPKCS1.
constexpr const char kUserKeyBase[] = "/flash0/sec/usr/keys/phoneKey";
// The pending request, as PEM: it exists from a job's success until a
// certificate is installed for it (or the user certificate is deleted).
constexpr const char kUserRequest[] = "/flash0/sec/usr/misc/phone.csr";
// A marker others leave; a new job removes it.
constexpr const char kInstallPending[] = "/flash0/sec/usr/misc/CERT_INSTALL_PENDING";
// The extension request every request carries (DER Extensions), left by
// manufacturing.
constexpr const char kRequestExtensions[] = "/flash1/zantCert/misc/phone_extn.ber";

}  // namespace certstore
