// What the security daemon says about the listed servers and the fetched
// files.
#pragma once

#include "fetchd/secd_reqApi/sec_req_msg.h"

namespace fetchd {

inline constexpr int kSrvrSecure = SEC_RESULT_SECURE;        // SRVR_SECURE
inline constexpr int kSrvrNonSecure = SEC_RESULT_NONSECURE;  // SRVR_NONSECURE
inline constexpr int kSrvrNotFound = SEC_RESULT_NOT_FOUND;   // SRVR_NOT_FOUND
inline constexpr int kLookupFailed = SEC_RESULT_FAILED;

// Classifies every listed server against the trust list and returns what
// the request may fetch: 9 a secure server comes first (before any whose
// look-up failed), 10 only plain files, 11 no listed server is usable.
int lookupServersInCtl();

// Has the security daemon verify dstFile as the signed file srcFile, and
// decrypt it when secure is 2. Its verify result (12 and 14 are success).
int authorizeFile(const char *dstFile, const char *srcFile, int secure);

// Shows a GUI notice: the phrase formatted with text, in the status log and
// as a status prompt.
void sendGuiStatusMessage(int phraseId, const char *text);

}  // namespace fetchd
