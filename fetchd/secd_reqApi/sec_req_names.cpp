/*
 * Turns the numbers carried in requests, replies and certificate records into fixed text for dumps
 * and logs. Nearly all functions hold a static table and pass it to one bounds-checked lookup,
 * which supplies a fallback text for numbers without an entry. The lookup and verify results
 * instead check their own range and then share the general result table at the end. No function
 * here returns null, and the strings are static, so callers may keep them but must not free them.
 */
#include <cstddef>
#include <cstdint>

#include "fetchd/secd_reqApi/sec_req_dump.h"
#include "fetchd/secd_reqApi/sec_req_dump_local.h"

namespace secreq::dump {

namespace {

// N is deduced from the table, so adding an entry widens the accepted range by itself. The range
// tests must stay ahead of names[v], since v may come straight from a message. A nullptr entry
// marks a gap and yields other, just as an index outside the table does; other itself is returned
// unchecked and so must not be null.
template <size_t N>
const char *by_index(const char *const (&names)[N], int32_t v, const char *other) {
    return v >= 0 && static_cast<size_t>(v) < N && names[v] ? names[v] : other;
}

}  // namespace

// Numbering starts at 1: 1 gives "TFTP" and 5 gives "HTTPS", while 0 hits the nullptr entry and
// gives "unknown".
const char *server_type_name(int32_t v) {
    static const char *const names[] = {nullptr, "TFTP", "TVN", "RMTF", "ENRL", "HTTPS"};
    return by_index(names, v, "unknown");
}

const char *entity_type_name(int32_t v) {
    static const char *const names[] = {nullptr, "RMTF", "HTTPS_ROOT", "HTTPS_SRVR", "HTTPS_CLNT"};
    return by_index(names, v, "unknown");
}

// Here 0 is a real item, "VKOR". The two nullptr entries keep "HTTPS" at 7; without them it would
// move to 5.
const char *item_type_name(int32_t v) {
    static const char *const names[] = {"VKOR", "TVN",   "TVN-TFTP", "TFTP",
                                        "ENRL", nullptr, nullptr,    "HTTPS"};
    return by_index(names, v, "unknown/invalid");
}

const char *auth_mode_name(int32_t v) {
    static const char *const names[] = {nullptr, "AUTH_DEFAULT", "AUTH_LSC_PRECED",
                                        "AUTH_MIC_PRECED"};
    return by_index(names, v, "UNKNOWN");
}

const char *init_reason_name(int32_t v) {
    static const char *const names[] = {nullptr, "MANUAL", "AUTO", "PKEY_MISMATCH", "DECR_FAILURE"};
    return by_index(names, v, "UNKNOWN");
}

// The shift by one maps -1 to "END_NA", 0 to "END_NO_ACTION" and 1 to "END_CERT_UPDATE"; 2 becomes
// index 3, past the table, and gives "END_UNEXPECTED".
const char *end_reason_name(int32_t v) {
    static const char *const names[] = {"END_NA", "END_NO_ACTION", "END_CERT_UPDATE"};
    // The table starts at -1; a daemon's largest value must not overflow.
    return v < INT32_MAX ? by_index(names, v + 1, "END_UNEXPECTED") : "END_UNEXPECTED";
}

// The position of a text is its status number, 0 to 18, so a new text belongs at the end; one
// inserted earlier would shift the meaning of those after it.
const char *enrl_status_text(int32_t v) {
    static const char *const texts[] = {"NONE",
                                        "LSC operation started",
                                        "Connecting to ENRL server",
                                        "Failed conn to ENRL server",
                                        "Connected to ENRL server",
                                        "Authenticating with ENRL",
                                        "LSC  authentication error",
                                        "Generating key for LSC",
                                        "LSC Key Gen failed",
                                        "LSC operation in progress",
                                        "Retrying...Please wait",
                                        "LSC operation cancelled",
                                        "LSC operation aborted",
                                        "LSC operation timed out",
                                        "LSC operation failed",
                                        "Success",
                                        "LSC installed",
                                        "LSC updated",
                                        "LSC deleted"};
    return by_index(texts, v, "UNKNOWN");
}

// Uses the same numbers as secResultName for 4 to 8, but refuses the general results 0 to 3: 7
// gives "OK" while 0 gives "unknown".
const char *update_result_name(int32_t v) {
    static const char *const names[] = {nullptr,  nullptr,      nullptr, nullptr,  "FAILED_NO_CTL",
                                        "FAILED", "OK_INITIAL", "OK",    "UPDATED"};
    return by_index(names, v, "unknown");
}

// Only 9 to 11 are lookup outcomes (SECURE, NONSECURE, NOT_FOUND). A number valid elsewhere, such
// as 12, must not appear as a lookup result.
const char *lookup_result_name(int32_t v) {
    if (v < 9 || v > 11) return "unknown";
    return secResultName(v);
}

// Anything outside 12 to 17 reads as "FAILED", even 0, which secResultName would call "OK".
const char *verify_result_name(int32_t v) {
    if (v < 12 || v > 17) return "FAILED";
    return secResultName(v);
}

const char *mode_name(int32_t v) {
    static const char *const names[] = {"NONE", "AUTH", "ENCR"};
    return by_index(names, v, "unknown");
}

const char *cert_type_name(int32_t v) {
    static const char *const names[] = {"MIC", "LSC"};
    return by_index(names, v, "unknown");
}

}  // namespace secreq::dump

extern "C" {

// Shares by_index with the functions above, which is reachable here because it lives in the same
// source file.
const char *secReqTypeName(int type) noexcept {
    // The MIDlet check is sent as 21, and is named so; no request is 20.
    static const char *const names[] = {"UNKNOWN",
                                        "SET_MODE",
                                        "CTL_UPDATE",
                                        "CTL_DELETE",
                                        "LOOKUP_SRVR",
                                        "VERIFY_FILE",
                                        "CTL_INFO",
                                        "CERT_INFO",
                                        "ADD_ENTITY",
                                        "DEL_ENTITY",
                                        "CTL_ITEM",
                                        "ENRL_CLEAR",
                                        "ENRL_SET",
                                        "ENRL_GET",
                                        "ENRL_START",
                                        "ENRL_CANCEL",
                                        "ENRL_STATUS",
                                        "RAND_BYTES",
                                        "SERVER_SOCKET_LISTEN",
                                        "SEC_REQ_SERVER_SOCKET_CLOSE",
                                        "UNKNOWN",
                                        "MIDLET_VERIFY"};
    return secreq::dump::by_index(names, type, "UNKNOWN");
}

// Several numbers share a text: 0 and 7 are both "OK", 1 and 5 both "FAILED", so the number cannot
// be recovered from the name. The range checks in lookup_result_name and verify_result_name depend
// on these positions.
const char *secResultName(int result) noexcept {
    static const char *const names[] = {"OK",
                                        "FAILED",
                                        "WAITING",
                                        "ABORTED",
                                        "FAILED_NO_CTL",
                                        "FAILED",
                                        "OK_INITIAL",
                                        "OK",
                                        "UPDATED",
                                        "SECURE",
                                        "NONSECURE",
                                        "NOT_FOUND",
                                        "VFY_SUCCESS",
                                        "VFY_FAILED",
                                        "VFY_DECR_SUCCESS",
                                        "FILE_NOT_ENCR",
                                        "PKEY_MISMATCH",
                                        "DECR_FAILED"};
    return secreq::dump::by_index(names, result, "???");
}

}  // extern "C"
