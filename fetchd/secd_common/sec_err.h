/* The last error of the security-daemon client, and the names of its error
 * codes and sub-codes (also the codes of a security-daemon reply). */
#ifndef FETCHD_SECD_COMMON_SEC_ERR_H
#define FETCHD_SECD_COMMON_SEC_ERR_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Error codes, and what names their sub-codes. */
enum SecErrCode {
    SEC_ERR_NONE = 0,          /* "N/A" */
    SEC_ERR_INTERNAL = 1,      /* the internal list */
    SEC_ERR_SYS = 2,           /* the sub-code is an errno value */
    SEC_ERR_CERT = 3,          /* the certificate list */
    SEC_ERR_SSL_HANDSHAKE = 4, /* a TLS alert below 200, else an SSL library error */
    SEC_ERR_SSL_ALERT = 5,     /* the same */
    SEC_ERR_SSL_LIB = 6,       /* an SSL library error */
    SEC_ERR_CTL = 7,           /* the trust-list list */
    SEC_ERR_VERIFY = 8,        /* the verify list */
    SEC_ERR_TFTP = 9,          /* "N/A" */
    SEC_ERR_ENRL = 10,         /* the enrolment list */
    SEC_ERR_UNKNOWN = 11,      /* "N/A" */
    SEC_ERR_CODE_COUNT = 12    /* codes from here on are "INVALID_ERR" */
};

enum {
    SEC_ERR_DESC_SIZE = 64,
    /* A sub-code from here on (taken as unsigned) is an SSL library error,
     * packed as library (bits 24-31), function (12-23), reason (0-11). */
    SEC_ERR_SSL_LIB_MIN = 200
};

static inline unsigned secSslLibOf(int subCode) {
    return (unsigned)subCode >> 24;
}
static inline unsigned secSslFuncOf(int subCode) {
    return ((unsigned)subCode >> 12) & 0xfff;
}
static inline unsigned secSslReasonOf(int subCode) {
    return (unsigned)subCode & 0xfff;
}

/* What secErr_getLast hands out; desc points into the layer's own record. */
typedef struct SecErr {
    int code;
    int subCode;
    const char *desc;
} SecErr;

/* Stores the error; the description (none: empty) is cut to 63 characters. */
void secErr_set(int code, int subCode, const char *desc) L4619_NOEXCEPT;
/* Code 0, sub-code 0, empty description. */
void secErr_clear(void) L4619_NOEXCEPT;
/* The last error, filled at the time of the call. */
const SecErr *secErr_getLast(void) L4619_NOEXCEPT;
/* Nothing when the code is 0; else EROR lines under function (none:
 * "secErr_dumpLast"): the code and sub-code with their names, the three
 * parts of an SSL library sub-code, the description. */
void secErr_dumpLast(const char *function) L4619_NOEXCEPT;

/* "NONE" ... "UNKNOWN_ERR"; "INVALID_ERR" for any other code. */
const char *secErrCodeName(int code) L4619_NOEXCEPT;
/* The sub-code's name by the code's table; "INVALID_ERR" past a list's end. */
const char *secErrSubcodeName(int code, int subCode) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
