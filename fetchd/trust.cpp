/*
 * Asks the security daemon about each listed server and reduces the answers to one result for the
 * request; a second call has it verify a fetched file. The look-up reads tftpList, so the servers
 * must be selected first, and it leaves one answer per slot in classification, which
 * processFileRequest then uses to skip servers. Both exchanges wait without watching the signal
 * pipe, so each runs inside an OutsideWait.
 */
#include "fetchd/trust.h"

#include <syslog.h>

#include <cstdio>

#include "fetchd/daemon_state.h"
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/signals.h"
#include "linkd/util/to_text.h"

namespace fetchd {

namespace {

constexpr int kPhraseNotAuthorized = 713;  // "TFTP Not Authorized: %s"

// An answer outside the four cases writes nothing, so the slot keeps the 0 set by
// lookupServersInCtl and the transfer loop passes it over.
void classify(int slot) {
    syslog(LOG_NOTICE, "look up server - %d \n", slot);
    // ipToText's buffer is overwritten by the next call: keep a copy.
    char addr[FETCH_SERVER_ADDR_LEN];
    snprintf(addr, sizeof addr, "%s", ipToText(tftpList[slot]));
    int r;
    {
        // The inner block ends the OutsideWait right after the exchange, before the logging and
        // the GUI notice.
        OutsideWait wait;
        r = secReq_LookupSrvr(addr, SEC_SRVR_TFTP);
    }
    syslog(LOG_NOTICE, "secVal = 0x%x \n", static_cast<unsigned>(r));
    switch (r) {
        case kSrvrSecure:
            classification[slot] = kSrvrSecure;
            syslog(LOG_NOTICE, "%s is a secure server \n", addr);
            break;
        case kLookupFailed:
            classification[slot] = kLookupFailed;
            syslog(LOG_NOTICE, "return - NONsecure server *** secReq_LookupSrvr failed *** \n");
            break;
        case kSrvrNonSecure:
            classification[slot] = kSrvrNonSecure;
            syslog(LOG_NOTICE, "%s is a NONsecure server \n", addr);
            break;
        case kSrvrNotFound:
            classification[slot] = kSrvrNotFound;
            syslog(LOG_NOTICE, " %s could not be found \n", addr);
            sendGuiStatusMessage(kPhraseNotAuthorized, addr);
            break;
        default:
            break;  // the slot is not used for this request
    }
}

}  // namespace

// Classifies all slots first, then lets the first secure or failed one in list order decide.
// Non-secure then secure gives 9, but failed then secure gives 10.
int lookupServersInCtl() {
    for (int &c : classification) c = 0;
    syslog(LOG_NOTICE, "auth server - tftpList[0] = %s \n", ipToText(tftpList[0]));
    for (int slot = 0; slot < MAX_TFTP_SERVERS; ++slot)
        if (tftpList[slot] != 0) classify(slot);

    int result = kSrvrNotFound;
    for (int slot = 0; slot < MAX_TFTP_SERVERS; ++slot) {
        if (tftpList[slot] == 0) continue;
        switch (classification[slot]) {
            case kSrvrSecure:
                syslog(LOG_NOTICE, "retval = SRVR_SECURE \n");
                return kSrvrSecure;
            case kLookupFailed:
                syslog(LOG_NOTICE, "retval = SRVR_NONSECURE \n");
                return kSrvrNonSecure;
            case kSrvrNonSecure:
                syslog(LOG_NOTICE, "temp retval = SRVR_NONSECURE, keep looking \n");
                result = kSrvrNonSecure;
                break;
            case kSrvrNotFound:
                syslog(LOG_NOTICE, "retval = SRVR_NOT_FOUND, keep looking \n");
                break;
            default:
                break;
        }
    }
    syslog(LOG_NOTICE, "retval = %d \n", result);
    return result;
}

int authorizeFile(const char *dstFile, const char *srcFile, int secure) {
    // Only 2 asks for decryption; 1 and other values ask for verification alone.
    int encrypted = secure == 2 ? 1 : 0;
    int r;
    {
        OutsideWait wait;
        r = secReq_Auth_N_Decr(dstFile, srcFile, encrypted);
    }
    syslog(LOG_NOTICE, "authorize file = %d, isEncr = %d \n", r, encrypted);
    return r;
}

}  // namespace fetchd
