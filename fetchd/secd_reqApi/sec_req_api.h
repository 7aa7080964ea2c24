/* The requests a handset process makes of the security daemon. Each call
 * first clears the last error (sec_err.h), which afterwards tells what went
 * wrong; each returns 1 when the process's one request slot stays taken by
 * another caller for 20 s. */
#ifndef FETCHD_SECD_REQAPI_SEC_REQ_API_H
#define FETCHD_SECD_REQAPI_SEC_REQ_API_H

#include "fetchd/secd_reqApi/sec_req_msg.h"
#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Fetches this handset's trust list ("CTLHXP" and the wireless MAC address
 * ".tlv") through the fetch daemon into "/usr/tmp/CTLFile.tlv" and has the
 * security daemon install it, waiting without limit for both. The update
 * result (SecResult 4 to 8), or 1. *out (out may be NULL) is 0, the fetch
 * status (-1 when the fetch daemon gave none) when the daemon's answer says
 * its TFTP step failed, or 21 when the MAC address cannot be read. The
 * process's requester socket and client socket are used. */
int secReq_CTLupdate(int *out) L4619_NOEXCEPT;

/* Has the daemon delete its trust list: the reply status, or 1. */
int secReq_CTLdelete(void) L4619_NOEXCEPT;

/* Where name (a server's address or host name, at most 64 bytes) stands in
 * the trust list as a server of srvrType: 9 secure, 10 not secure, 11 not
 * found (also when the exchange fails or the daemon reports a failure),
 * another result of the daemon, or 1 for a missing name or a busy slot. */
int secReq_LookupSrvr(const char *name, int srvrType) L4619_NOEXCEPT;

/* Trust-list entry index (0 to 100) into item: 0 with item filled, the
 * reply status, or 1. item is preset to an empty entry first. */
int secReq_getCTLItem(int index, SecCtlItem *item) L4619_NOEXCEPT;

/* Has the daemon verify the file at path, which should be the signed file
 * expectedName, and decrypt it when encrypted is 1: the verify result (12
 * verified, 14 verified and decrypted, 13 and 15 to 17 failures), the reply
 * status, or 1. The daemon gets read and write access to the file for the
 * exchange; the file's own mode is restored afterwards. */
int secReq_Auth_N_Decr(const char *path, const char *expectedName, int encrypted) L4619_NOEXCEPT;

/* secReq_Auth_N_Decr, encrypted when expectedName contains ".encr.sgn" or
 * ".ENCR.SGN", folded: 12 for 12 and 14, 13 for 13 and 15 to 17, any other
 * result as it is. *ok (when given) is 0 for 12, else -1. */
int authNDecrFile(const char *path, const char *expectedName, int *ok) L4619_NOEXCEPT;

/* Has the daemon check a MIDlet suite's signature (1 to 512 bytes): the
 * verify result, the reply status, or 1. */
int secReq_VerifyMidlet(const char *path, const char *signature, int sigLen) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
