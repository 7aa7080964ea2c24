// Fetching one requested file: the server list, its classification, the
// remote name, and the transfer program run for one server after the other.
#pragma once

namespace fetchd {

// The FetchStatus of a TC_REQUEST. srcFile (a field of FETCH_SRC_FILE_LEN
// bytes) gets the ".sgn" or ".enc.sgn" suffix in place when a secure
// server serves a secure request; secureMode is cleared when a plain file
// is fetched instead. Sends the interim replies while a server's disk is
// full.
int processFileRequest(char *srcFile, const char *dstFile, int secure, int priority);

}  // namespace fetchd
