/* Field-by-field printouts of the security daemon's requests and replies,
 * through traceOut, for the debug and verbose trace switches; and the names
 * they print. A datagram is read no further than its length. */
#ifndef FETCHD_SECD_REQAPI_SEC_REQ_DUMP_H
#define FETCHD_SECD_REQAPI_SEC_REQ_DUMP_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* "BEGIN SEC REQ:", the header and the payload of the request's type (a
 * payload shorter than its type's is not printed), with hexDump a hex dump
 * of the whole request, "END SEC REQ". */
void dumpSecReq(const void *req, int length, int withHexDump) L4619_NOEXCEPT;
/* The same for a reply ("BEGIN SEC REP:" ... "END SEC REP"). */
void dumpSecRep(const void *rep, int length, int withHexDump) L4619_NOEXCEPT;

/* "SET_MODE" ... "MIDLET_VERIFY"; "UNKNOWN" for 0, 20 and any type that is
 * not one. */
const char *secReqTypeName(int type) L4619_NOEXCEPT;
/* "OK" ... "DECR_FAILED" for 0 to 17, else "???". */
const char *secResultName(int result) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
