// The certificate store's files (cert_store.h shows the tree); those the
// request job shares are in user_files.h.
#pragma once

#include "libcertstore/user_files.h"

namespace certstore::paths {

// This and the next path must stay equal to kUserKeyBase plus the suffixes csr_genKey appends. Key
// files are encrypted under their path text, so a changed path also makes files already written
// unreadable, even if they are moved along.
inline constexpr char kUserKeyPkcs8[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS8";
inline constexpr char kUserKeyPkcs1[] = "/flash0/sec/usr/keys/phoneKey.pvtPKCS1";
inline constexpr char kUserPfx[] = "/flash0/sec/usr/keys/phoneKey.pfx";
inline constexpr char kUserCert[] = "/flash0/sec/usr/certs/phone.cer";
inline constexpr char kUserRoot[] = "/flash0/sec/usr/certs/root.cer";
inline constexpr char kImportedRoot[] = "/flash0/sec/usr/misc/root.cer";

inline constexpr char kMicCert[] = "/flash0/sec/mic/certs/phone.cer";
inline constexpr char kMicRoot[] = "/flash0/sec/mic/certs/root.cer";
inline constexpr char kMicCa[] = "/flash0/sec/mic/certs/mic_ca.cer";
// Unlike the rest of its set, this key lies on /flash1.
inline constexpr char kMicKey[] = "/flash1/zantCert/keys/phoneKey.pvtPKCS8";
inline constexpr char kMicPfx[] = "/flash0/sec/mic/keys/phoneKey.pfx";

inline constexpr char kLscCert[] = "/flash0/sec/lsc0/phone.crt";
inline constexpr char kLscRoot[] = "/flash0/sec/lsc0/root.cer";
inline constexpr char kLscKey[] = "/flash0/sec/lsc0/phoneKey.pvtPKCS8";
// In a keys subfolder, whereas the key itself lies beside its certificate.
inline constexpr char kLscPfx[] = "/flash0/sec/lsc0/keys/phoneKey.pfx";

// The authentication-server CAs: authsrvroot.cer (id 0), authsrvroot<id>.cer.
inline constexpr char kAuthCaFolder[] = "/flash0/sec/misc";
// Id 3 gives "/flash0/sec/misc/authsrvroot3.cer".
inline constexpr char kAuthCaPrefix[] = "authsrvroot";
inline constexpr char kAuthCaSuffix[] = ".cer";
// Spells out folder, prefix and suffix for id 0; change it together with them.
inline constexpr char kAuthCaDefault[] = "/flash0/sec/misc/authsrvroot.cer";

inline constexpr char kMfgCa[] = "/htdocs/veltoCA.cer";
inline constexpr char kMfgRoot[] = "/htdocs/veltoRoot.cer";

}  // namespace certstore::paths
