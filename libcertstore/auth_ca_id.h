// The id in the name of an authentication-server CA file. C linkage under
// the name the library has always used, but not exported.
#pragma once

extern "C" {

// The id of a folder entry whose name begins with "authsrvroot": 0 for
// "authsrvroot.cer"; else the decimal number between the prefix and the
// first ".cer" (0 for text that is no number, negative for a negative
// one). -1 when no ".cer" follows the prefix, and for an id text of more
// than 11 characters or an id beyond the int a CertInfoRecord holds.
long getIDFromFileName(const char *name) noexcept;

}  // extern "C"
