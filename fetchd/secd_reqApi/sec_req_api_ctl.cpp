#define SEC_TRACE_FILE "secd_reqApi/sec_req_api_ctl.c"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fetchd/requester/fetch_request.h"
#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/secd_reqApi/sec_req_local.h"
#include "lib4619/system/network_services.h"

using namespace secreq;

namespace {

constexpr int kMaxSec = 120;

// Where the fetched trust list waits for the security daemon to install it.
constexpr char kCtlFile[] = "/usr/tmp/CTLFile.tlv";
constexpr int kMacUnreadable = 21;

// This handset's trust list on the TFTP server: "CTL" "HXP", the wireless
// MAC address in 12 upper-case hex digits, ".tlv". It is kept once it holds
// the address; while the wireless library gives none the name lacks it and
// is made again on the next update, so that the process does not go on
// asking for a list that is no handset's.
struct CtlName {
    char text[sizeof "CTLHXP" + 12 + sizeof ".tlv" - 1] = "";
    bool kept = false;
};
CtlName ctlName;

// false when the MAC address cannot be read, with the last error set.
bool make_remote_name() {
    if (ctlName.kept) return true;
    char mac[13] = {};
    int rc = getWLANMacAddress(mac);
    syslog(LOG_DEBUG, "Read Manufactering info mac=%s", mac);
    if (rc < 0) {
        syslog(LOG_ERR, "Reading Manufactering info failed");
        secErr_set(SEC_ERR_INTERNAL, 2, "Error reading WLAN macaddress");
        return false;
    }
    snprintf(ctlName.text, sizeof ctlName.text, "CTL%s%s.tlv", "HXP", mac);
    ctlName.kept = mac[0] != '\0';
    return true;
}

}  // namespace

extern "C" {

int secReq_CTLupdate(int *out) noexcept {
    secErr_clear();
    int ignored;
    int &fetchReport = out ? *out : ignored;
    fetchReport = 0;
    // A list left from an earlier update must not be installed again.
    unlink(kCtlFile);
    if (!make_remote_name()) {
        fetchReport = kMacUnreadable;
        return SEC_RESULT_FAILED;
    }

    // The fetch daemon brings the list; the daemon is asked whatever the
    // fetch gave, and says in its answer whether its TFTP step failed.
    int fetched = -1;
    GetFileUsingTFTP(ctlName.text, kCtlFile, 1, 0, 0, &fetched);
    syslog(LOG_DEBUG, "secReq_CTLupdate tftp file download st=%d", fetched);

    SecReqSlot *slot = take_slot(__func__);
    if (!slot) return SEC_RESULT_FAILED;
    slot->reqLen = SEC_REQ_HEADER_SIZE;
    int result = SEC_RESULT_FAILED;
    // Installing a list takes the daemon as long as it takes: no time-out.
    if (sendSecReq(slot, SEC_REQ_CTL_UPDATE, 0) == 0) {
        int status = recvSecRep(slot);
        SecRepHeader rep;
        memcpy(&rep, slot->rep, sizeof rep);
        syslog(LOG_DEBUG, " CTLUPdate Req response, st=%d,errcode=%d and errsubcode=%d\n", status,
               rep.errCode, rep.subErrCode);
        int32_t update;
        if (status == SEC_RESULT_OK &&
            reply_word(slot, offsetof(SecCtlUpdateRep, updateResult), update, __func__)) {
            result = update;
            if (rep.errCode == SEC_ERR_TFTP) {
                syslog(LOG_WARNING, "TFTP operation failed during CTL Update, tftperr=%d",
                       rep.subErrCode);
                syslog(LOG_WARNING, "TFTP operation failed during CTL Update, tftperr=%d", fetched);
                fetchReport = fetched;
            }
        }
    }
    freeSecReq(slot);
    return result;
}

int secReq_CTLdelete(void) noexcept {
    secErr_clear();
    SecReqSlot *slot = take_slot(__func__);
    if (!slot) return SEC_RESULT_FAILED;
    slot->reqLen = SEC_REQ_HEADER_SIZE;
    int result = SEC_RESULT_FAILED;
    if (sendSecReq(slot, SEC_REQ_CTL_DELETE, kMaxSec) == 0) result = recvSecRep(slot);
    freeSecReq(slot);
    return result;
}

int secReq_LookupSrvr(const char *name, int srvrType) noexcept {
    secErr_clear();
    SecLookupSrvrReq r{};
    r.srvrType = srvrType;
    if (!name || name[0] == '\0' || !put_text(r.srvrName, sizeof r.srvrName, name)) {
        secErr_set(SEC_ERR_INTERNAL, 1, "bad srvr name");
        return SEC_RESULT_FAILED;
    }
    SecReqSlot *slot = take_slot(__func__);
    if (!slot) return SEC_RESULT_FAILED;
    put_request(slot, r);
    int result = SEC_RESULT_FAILED;
    if (sendSecReq(slot, SEC_REQ_LOOKUP_SRVR, kMaxSec) == 0) {
        // A failed exchange leaves the server not found.
        result = SEC_RESULT_NOT_FOUND;
        int32_t lookup;
        if (recvSecRep(slot) == SEC_RESULT_OK &&
            reply_word(slot, offsetof(SecLookupSrvrRep, lookupResult), lookup, __func__))
            result = lookup;
    }
    freeSecReq(slot);
    return result;
}

int secReq_getCTLItem(int index, SecCtlItem *item) noexcept {
    secErr_clear();
    if (!item) {
        secErr_set(SEC_ERR_INTERNAL, 1, "NULL arg");
        return SEC_RESULT_FAILED;
    }
    if (index < 0 || index > SEC_CTL_ITEM_MAX_INDEX) {
        secErr_set(SEC_ERR_INTERNAL, 1, "invalid index");
        return SEC_RESULT_FAILED;
    }
    // An empty entry until the daemon gives one.
    item->itemIndex = 0;
    item->hasItem = 0;
    item->itemType = -1;
    item->ipAddr[0] = '\0';
    item->dnsName[0] = '\0';
    item->hasCert = 0;
    item->certData[0] = 0;

    SecReqSlot *slot = take_slot(__func__);
    if (!slot) return SEC_RESULT_FAILED;
    SecIndexReq r{};
    r.index = index;
    put_request(slot, r);
    int result = SEC_RESULT_FAILED;
    if (sendSecReq(slot, SEC_REQ_CTL_ITEM, kMaxSec) == 0) {
        result = recvSecRep(slot);
        int32_t last;
        if (result == SEC_RESULT_OK) {
            if (reply_word(slot, sizeof(SecCtlItemRep) - sizeof last, last, __func__)) {
                memcpy(item, slot->rep + offsetof(SecCtlItemRep, item), sizeof *item);
                // The caller reads the daemon's texts as C texts.
                item->ipAddr[sizeof item->ipAddr - 1] = '\0';
                item->dnsName[sizeof item->dnsName - 1] = '\0';
            } else
                result = SEC_RESULT_FAILED;
        }
    }
    freeSecReq(slot);
    return result;
}

}  // extern "C"
