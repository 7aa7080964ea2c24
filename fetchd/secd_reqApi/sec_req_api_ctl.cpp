#define SEC_TRACE_FILE "secd_reqApi/sec_req_api_ctl.c"

#include <cstring>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_api.h"
#include "fetchd/secd_reqApi/sec_req_local.h"

using namespace secreq;

namespace {

constexpr int kMaxSec = 120;

}  // namespace

extern "C" {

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
