/*
 * Prints one request or reply datagram to the trace between a BEGIN and an END line. Both entry
 * points wrap the bytes in a Datagram, check that the header is complete, print its fields, then
 * hand the low byte of the type to the payload printer for that direction, which answers false for
 * a type it does not know. The optional hex dump works from the raw pointer and length, so it also
 * shows a datagram too short to decode.
 */
#include "fetchd/secd_reqApi/sec_req_dump.h"

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_dump_local.h"
#include "fetchd/secd_reqApi/sec_req_msg.h"

namespace secreq::dump {

// Only the length is checked here, and hexDump gets a raw pointer, so the caller must know that
// the whole field lies inside the datagram; the payload dispatchers see to that with
// reaches(p.min). For a 20-byte field a length of 20 is dumped, while -1, 0 and 21 give
// noValueLine.
void byte_field(const Datagram &d, size_t lengthAt, size_t bytesAt, size_t width,
                const char *lengthLine, const char *valueLine, const char *noValueLine) {
    int32_t len = d.word(lengthAt);
    traceOut(lengthLine, len);
    if (len >= 1 && static_cast<size_t>(len) <= width) {
        traceOut("%s", valueLine);
        hexDump(d.bytes + bytesAt, len);
    } else {
        traceOut("%s", noValueLine);
    }
}

namespace {

// Undoes the packing of reqId: 20217861 prints as pid 1234, seq 5. Just 16 bits of the pid are in
// it, so pid 70000 shows as 4464.
void id_line(int32_t reqId) {
    traceOut("   req-id       : %d (pid:%d/seq:%d) \n", reqId, (reqId >> 14) & 0xffff,
             reqId & 0x3fff);
}

// title is used as a format and must hold one %d, for the length.
void hex_lines(const char *title, const void *bytes, int length) {
    if (!bytes || length <= 0) return;
    traceOut(title, length);
    hexDump(bytes, length);
}

}  // namespace

}  // namespace secreq::dump

using namespace secreq::dump;

extern "C" {

void dumpSecReq(const void *req, int length, int withHexDump) noexcept {
    traceOut("BEGIN SEC REQ:\n");
    // A null pointer gets length 0, whatever length the caller passed.
    Datagram d{static_cast<const unsigned char *>(req), req ? length : 0};
    if (req && d.reaches(SEC_REQ_HEADER_SIZE)) {
        int32_t type = d.word(offsetof(SecReqHeader, type));
        int32_t maxSec = d.word(offsetof(SecReqHeader, maxSec));
        traceOut("   req-type     : %d (%s)\n", type & 0xff, secReqTypeName(type & 0xff));
        id_line(d.word(offsetof(SecReqHeader, reqId)));
        traceOut("   clnt-pid     : %d \n", d.word(offsetof(SecReqHeader, clntPid)));
        traceOut("   max-sec      : %d (%s)\n", maxSec, maxSec == 0 ? "no timeout" : "timeout");
        if (!print_request_payload(d, type & 0xff)) traceOut("   *** unknown req type *** \n");
    } else {
        traceOut("   *** null/bad req ***\n");
    }
    if (withHexDump) hex_lines("  REQ DUMP (%d b):\n", req, length);
    traceOut("END SEC REQ\n");
}

void dumpSecRep(const void *rep, int length, int withHexDump) noexcept {
    traceOut("BEGIN SEC REP:\n");
    Datagram d{static_cast<const unsigned char *>(rep), rep ? length : 0};
    if (rep && d.reaches(SEC_REP_HEADER_SIZE)) {
        int32_t type = d.word(offsetof(SecRepHeader, type));
        // The status is the low byte alone; the two error codes are whole words, and the sub-code
        // is named through the code it belongs to.
        int32_t status = d.word(offsetof(SecRepHeader, status)) & 0xff;
        int32_t code = d.word(offsetof(SecRepHeader, errCode));
        int32_t sub = d.word(offsetof(SecRepHeader, subErrCode));
        traceOut("   req-type     : %d (%s)\n", type & 0xff, secReqTypeName(type & 0xff));
        id_line(d.word(offsetof(SecRepHeader, reqId)));
        traceOut("   status       : %d (%s) \n", status, secResultName(status));
        traceOut("   errcode      : %d (%s)\n", code, secErrCodeName(code));
        traceOut("   sub-errcode  : %d (%s)\n", sub, secErrSubcodeName(code, sub));
        traceOut("   err-desc     : <%s>\n",
                 d.text(offsetof(SecRepHeader, errDesc), SEC_ERR_DESC_LEN).c_str());
        if (!print_reply_payload(d, type & 0xff)) traceOut("   *** unknown rep type *** \n");
    } else {
        traceOut("   *** null/bad rep ***\n");
    }
    if (withHexDump) hex_lines("  REP DUMP (%d b):\n", rep, length);
    traceOut("END SEC REP\n");
}

}  // extern "C"
