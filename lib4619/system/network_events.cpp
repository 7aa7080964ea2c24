// The events with which any process steers the network daemon.
#include <syslog.h>

#include "lib4619/events/events.h"
#include "lib4619/system/network_services.h"

namespace {

constexpr int kStatusCheck[] = {4, 1};  // class 256: check the wireless address
constexpr int kNetworkReset = 12;       // class 64: restart the wireless interface

}  // namespace

int checkNetworkStatus() noexcept {
    return sendEventToEvMgr(EVMGR_CLASS_NETWORK, 2, kStatusCheck, 0);
}

int sendResetNetwork() noexcept {
    syslog(LOG_ERR, "requesting network reset.");
    return sendEventToEvMgr(EVMGR_CLASS_CONFIG, 1, &kNetworkReset, 0);
}
