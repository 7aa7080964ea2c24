// Names of the error codes and of their sub-codes, as the client's error
// lines and the request and reply dumps print them.
#include <cstring>
#include <iterator>
#include <span>

#include "fetchd/secd_common/sec_err.h"

namespace {

// Marks a number outside its table, negative or past the end, whereas "UNKNOWN_ERR" is an ordinary
// listed name.
constexpr const char *kInvalid = "INVALID_ERR";
// Given when the code has no sub-code names, so the sub-code is not looked at.
constexpr const char *kNotApplicable = "N/A";
// One name for all packed library errors; secErr_dumpLast prints the parts inside as numbers.
constexpr const char *kSslLib = "SSL_LIB_ERR";

// Indexed directly by SecErrCode, so the order must follow the enum: 7 is "CTL", 10 is "ENRL".
constexpr const char *kCodeNames[] = {
    "NONE",    "INTERNAL", "SYS",    "CERT", "SSL_HANDSHAKE", "SSL_ALERT",
    "SSL_LIB", "CTL",      "VERIFY", "TFTP", "ENRL",          "UNKNOWN_ERR",
};
// Catches a name or code added on one side only, but not two names swapped.
static_assert(std::size(kCodeNames) == SEC_ERR_CODE_COUNT);

// The position is the sub-code, so 7 is "TIMEOUT"; a name inserted in the middle would shift the
// meaning of all later numbers.
constexpr const char *kInternal[] = {
    "NONE",      "BAD_ARG",    "RESOURCE_BUSY", "ERR_INIT",    "BAD_REQ",     "BAD_REP",
    "WRONG_REP", "TIMEOUT",    "TOO_SMALL",     "TOO_BIG",     "BAD_ADDR",    "UNSUPPORTED",
    "ERR_EXIT",  "NO_SERVICE", "NOT_ALLOWED",   "NO_RESOURCE", "UNKNOWN_ERR",
};
static_assert(std::size(kInternal) == 17);

// Lists share names but not numbers: "NOT_IN_CTL" is 6 here and 2 in kEnrolment.
constexpr const char *kCert[] = {
    "NONE",          "NO_CLNT_CERT",     "BAD_CLNT_CERT_PKEY", "NO_SRVR_CERT",  "CHAIN_TOO_LONG",
    "NO_CTL",        "NOT_IN_CTL",       "BAD_SRVR_CERT",      "NO_PRIVILEGE",  "UNKNOWN_CERT",
    "PUBKEY_FAILED", "SIGNATURE_FAILED", "HASHCHECK_FAILED",   "VERIFY_FAILED", "UNKNOWN_ERR",
};
static_assert(std::size(kCert) == 15);

// "BAD_SIGNER" is 8 here but 11 in kVerify, so a sub-code means nothing without its code.
constexpr const char *kTrustList[] = {
    "NONE",           "NOT_FOUND",     "RESOURCE_BUSY",     "TIMESTAMP_MISMATCH",
    "CORRUPT",        "NO_MEMORY",     "HASH_FAILED",       "INVALID_ARG",
    "BAD_SIGNER",     "BAD_TIMESTAMP", "VALIDATION_FAILED", "UPDATE_FAILED",
    "FILE_TOO_SMALL", "SOCK_ERR",      "FILE_UPDATE_ERR",   "VERIFY_ERR",
    "FILE_IO_ERR",    "PATH_TOO_LONG", "PARSE_ERR",         "NAME_TOO_LONG",
    "UNKNOWN_ERR",
};
static_assert(std::size(kTrustList) == 21);

constexpr const char *kVerify[] = {
    "NONE",
    "NO_CTL",
    "CTL_BUSY",
    "RESOURCE_BUSY",
    "INVALID_PARAM",
    "BUFFER_TOO_SMALL",
    "FILE_NOT_FOUND",
    "FILE_IO_ERR",
    "FILE_TOO_SMALL",
    "FILE_FMT_ERR",
    "FILE_DATA_ERR",
    "BAD_SIGNER",
    "BAD_DGST_ALG",
    "BAD_SIGN_ALG",
    "BAD_MOD_LEN",
    "SIGNATURE_FAILED",
    "TIMESTAMP_FAILED",
    "BAD_FILENAME",
    "MISC_ERR",
    "SIGNER_NOT_IN_CTL",
    "BAD_ENC_ALG",
    "BAD_ENC_PADLEN",
    "BAD_ENC_KEY_USAGE",
    "BAD_ENC_KEY_SIZE",
    "BAD_ENC_KEY_SOURCE",
    "BAD_ENC_KEY",
    "BAD_ENC_IV",
    "BAD_CONTENT_HASH",
    "PUBKEY_MISMATCH",
    "DECR_FAILURE",
    "UNKNOWN_ERR",
};
static_assert(std::size(kVerify) == 31);

constexpr const char *kEnrolment[] = {
    "NONE",          "NO_CTL",     "NOT_IN_CTL", "NO_ENRL_CERT", "BAD_AUTH_MODE",   "BAD_AUTH_STR",
    "RESOURCE_BUSY", "TABLE_FULL", "NO_MEMORY",  "NO_ENRL",      "BAD_INIT_REASON", "UNKNOWN_ERR",
};
static_assert(std::size(kEnrolment) == 12);

// Alert numbers have gaps, so each name carries its number instead of relying on its position.
struct Alert {
    int number;
    const char *name;
};

// TLS 1.0 alert descriptions.
constexpr Alert kAlerts[] = {
    {0, "CLOSE_NOTIFY"},        {10, "UNEXPECTED_MSG"},   {20, "BAD_MAC"},
    {21, "DECRYPTION_FAILED"},  {22, "RECORD_OVERFLOW"},  {30, "DECOMPRESS_FAIL"},
    {40, "HANDSHAKE_FAIL"},     {41, "NO_CERT"},          {42, "BAD_CERT"},
    {43, "UNSUPPORTED_CERT"},   {44, "REVOKED_CERT"},     {45, "EXPIRED_CERT"},
    {46, "UNKNOWN_CERT"},       {47, "ILLEGAL_PARAM"},    {48, "UNKNOWN_CA"},
    {49, "ACCESS_DENIED"},      {50, "DECODE_ERROR"},     {51, "DECRYPT_ERROR"},
    {60, "EXPORT_RESTRICTION"}, {70, "PROTOCOL_VERSION"}, {71, "INSUFFICIENT_SECURITY"},
    {80, "INTERNAL_ERROR"},     {90, "USER_CANCELED"},    {100, "NO_RENEGOTIATION"},
};

// Bounds-checked lookup for the position-indexed sub-code lists; the span brings each list's own
// length. With the 15 names of kCert, 14 gives "UNKNOWN_ERR", while 15 and -1 give "INVALID_ERR".
const char *listed(std::span<const char *const> list, int subCode) {
    if (subCode < 0 || static_cast<size_t>(subCode) >= list.size()) return kInvalid;
    return list[static_cast<size_t>(subCode)];
}

// Sub-codes of the two SSL codes: an alert below 200, a packed library
// error from there on (a negative one too: it is read as unsigned).
const char *alert_or_library(int subCode) {
    // As unsigned, -1 is 4294967295 and ends here, so only 0 to 199 reach the alert search.
    if (static_cast<unsigned>(subCode) >= SEC_ERR_SSL_LIB_MIN) return kSslLib;
    for (const Alert &a : kAlerts)
        if (a.number == subCode) return a.name;
    // A number in a gap of the alert table, such as 5, ends here.
    return "UNKNOWN_ERR";
}

}  // namespace

extern "C" {

const char *secErrCodeName(int code) noexcept {
    if (code < 0 || code >= SEC_ERR_CODE_COUNT) return kInvalid;
    return kCodeNames[code];
}

// The code picks the table: sub-code 6 is "NOT_IN_CTL" under SEC_ERR_CERT but "FILE_NOT_FOUND"
// under SEC_ERR_VERIFY.
const char *secErrSubcodeName(int code, int subCode) noexcept {
    switch (code) {
        case SEC_ERR_INTERNAL:
            return listed(kInternal, subCode);
        case SEC_ERR_SYS:
            // Unlike the constant names, strerror's text may be overwritten by a later strerror
            // call, so it should be used before then.
            return strerror(subCode);
        case SEC_ERR_CERT:
            return listed(kCert, subCode);
        case SEC_ERR_SSL_HANDSHAKE:
        case SEC_ERR_SSL_ALERT:
            return alert_or_library(subCode);
        // No alert lookup under this code: even a sub-code below 200 gets the library name.
        case SEC_ERR_SSL_LIB:
            return kSslLib;
        case SEC_ERR_CTL:
            return listed(kTrustList, subCode);
        case SEC_ERR_VERIFY:
            return listed(kVerify, subCode);
        case SEC_ERR_ENRL:
            return listed(kEnrolment, subCode);
        default:
            return kNotApplicable;  // NONE, TFTP, UNKNOWN_ERR and invalid codes
    }
}

}  // extern "C"
