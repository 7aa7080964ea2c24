// What the security daemon says about the listed servers and the fetched
// files.
#pragma once

namespace fetchd {

inline constexpr int kSrvrSecure = 9;      // SRVR_SECURE
inline constexpr int kSrvrNonSecure = 10;  // SRVR_NONSECURE
inline constexpr int kSrvrNotFound = 11;   // SRVR_NOT_FOUND
inline constexpr int kLookupFailed = 1;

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
