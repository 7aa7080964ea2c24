// Keeps one last-error record that all callers share: secErr_set overwrites it, secErr_clear
// resets it through the same path, and reading or dumping leaves it in place.
#define SEC_TRACE_FILE "secd_common/sec_err.c"

#include "fetchd/secd_common/sec_err.h"

#include <cstdio>

#include "fetchd/secd_common/sec_trace.h"

namespace {

struct LastError {
    int code;
    int subCode;
    char desc[SEC_ERR_DESC_SIZE];
};

LastError last;
SecErr handedOut;

}  // namespace

extern "C" {

void secErr_set(int code, int subCode, const char *desc) noexcept {
    last.code = code;
    last.subCode = subCode;
    snprintf(last.desc, sizeof last.desc, "%s", desc ? desc : "");
}

void secErr_clear(void) noexcept {
    secErr_set(SEC_ERR_NONE, 0, "");
}

const SecErr *secErr_getLast(void) noexcept {
    // desc aims at last.desc, not at a copy: a later secErr_set changes the text seen through an
    // earlier result, while its code and subCode stay until the next secErr_getLast.
    handedOut = {last.code, last.subCode, last.desc};
    return &handedOut;
}

void secErr_dumpLast(const char *function) noexcept {
    if (last.code == SEC_ERR_NONE) return;
    const char *under = function ? function : __func__;
    setTraceContext(TRACE_EROR, SEC_TRACE_FILE, __LINE__, under);
    traceMsg("** SEC-ERR: code:%d(%s) subcode:%d(%s)", last.code, secErrCodeName(last.code),
             last.subCode, secErrSubcodeName(last.code, last.subCode));
    // The cast lets packed errors with the top bit set pass too. For example, 0x14094410 prints as
    // lib 20, func 148, reason 1040.
    if (static_cast<unsigned>(last.subCode) >= SEC_ERR_SSL_LIB_MIN) {
        setTraceContext(TRACE_EROR, SEC_TRACE_FILE, __LINE__, under);
        traceMsg("** SSL-LIB-ERR: lib:%d/func:%d/reason:%d",
                 static_cast<int>(secSslLibOf(last.subCode)),
                 static_cast<int>(secSslFuncOf(last.subCode)),
                 static_cast<int>(secSslReasonOf(last.subCode)));
    }
    setTraceContext(TRACE_EROR, SEC_TRACE_FILE, __LINE__, under);
    traceMsg("** SEC-ERR: desc <%s>", last.desc);
}

}  // extern "C"
