/*
 * Reacts to events from the event manager and keeps the wireless up/down handshake with init.
 * networkEventCallback checks an event's class and length, then passes its code to the device,
 * configuration or network handlers. The network handlers share three flags: netUp, bringingDown
 * while init is stopping services, and upPending for an up event that arrived meanwhile. Init's
 * {5, 1} answer ends the teardown and releases a held up event. The duplicate-address checks work
 * from the stored network record.
 */
#include "linkd/netstate.h"

#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib4619/config/netrecord.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/initclient/init_client.h"
#include "lib4619/system/network_services.h"
#include "linkd/config_events.h"
#include "linkd/daemon_state.h"
#include "linkd/util/to_text.h"
#include "platform/wlan/wlan.h"

namespace linkd {

namespace {

constexpr int kPhraseDuplicateIp = 429;

// {1, 1}: the network counted as up is down.
void onNetworkDown() {
    syslog(LOG_CRIT, "network down on wireless interface");
    if (!netUp.load()) {
        syslog(LOG_DEBUG, "network is already down. ignoring ..");
        return;
    }
    // Cleared before the bringingDown test, so the state is right even when a teardown is already
    // running and init is not told a second time.
    netUp.store(0);
    if (bringingDown.load()) return;
    // Set before init is told, so an up event or a quick {5, 1} answer already finds the teardown
    // marked.
    bringingDown.store(1);
    syslog(LOG_CRIT, "tell init to bring down network services");
    SendNetworkEventToInit("tiwlan0", 0);
}

// {2, 1}: the wireless interface is up; held while init brings the
// network services down.
void onWirelessUp() {
    syslog(LOG_CRIT, "network up on wireless interface");
    // Reporting the network up now would overlap the teardown, so the event is only remembered and
    // onInitBroughtDown reports it later.
    if (bringingDown.load()) {
        syslog(LOG_CRIT, "waiting for init to bring down network services..");
        upPending.store(1);
        return;
    }
    NetworkConfigRecord rec{};
    getNetworkSettings(&rec);
    wlanAPI_set_ipv4address(rec.ipAddress);
    tellInitNetworkUp();
    upPending.store(0);
    netUp.store(1);
}

// {5, 1}: init has brought the network services down.
void onInitBroughtDown() {
    syslog(LOG_CRIT, "init brought down all the network dependent services");
    // Example: {1, 1}, {2, 1}, {5, 1} starting with netUp 1. The first sets netUp 0 and
    // bringingDown 1, the second sets upPending 1, and this one clears both flags, tells init and
    // sets netUp back to 1.
    bringingDown.store(0);
    if (!upPending.load()) return;
    syslog(LOG_CRIT, "network up pending.. bringing up network services up");
    upPending.store(0);
    tellInitNetworkUp();
    netUp.store(1);
}

// {4, 1}: someone asks whether the wireless address is still ours alone.
void onNetworkStatusCheck() {
    if (bringingDown.load()) {
        syslog(LOG_DEBUG,
               "init is in the process of bringing down the network services. ignoring "
               "duplicate ip check");
        return;
    }
    NetworkConfigRecord rec{};
    readNetworkConfig(&rec, "tiwlan0");
    syslog(LOG_ERR, "ZELP Requested a network status check");
    char address[16];
    snprintf(address, sizeof address, "%s", ipToText(rec.ipAddress));
    if (!isThisAddressDuplicate("tiwlan0", address)) return;
    syslog(LOG_ERR, "Duplicate IP detected on interface=%s, ip=%s", "tiwlan0", address);
    showStatusPhrase(kPhraseDuplicateIp);
    // A static address comes from the settings, so a reset would bring the same one back. The
    // network is reported down instead, through the event manager, and the {1, 1} event reaches
    // onNetworkDown like any other.
    if (profile_snapshot().useStaticIp == 1) {
        syslog(LOG_ERR,
               "Duplicate IP detected. Static IP configured on this phone is in use. User needs "
               "to change the settings");
        postNetworkEvent(1, 1);
    } else {
        syslog(LOG_ERR, "Duplicate IP detected. Resetting the network");
        sendResetNetwork();
    }
}

void onConfigEvent(int32_t code) {
    switch (code) {
        case 3:
            onNetworkProfileChanged();
            break;
        case 4:
            onCallControlChanged();
            break;
        case 5:
            onMiscChanged();
            break;
        case 7:
            onTraceLevelsChanged();
            break;
        case 12:
            onNetworkReset();
            break;
        case 13:
            onUsbSettingsChanged();
            break;
        case 15:
            onWlanConnectivity();
            break;
        case 30:
            onPreserveSyslog();
            break;
        case 37:
            onWavelinkChanged();
            break;
        default:
            break;
    }
}

void onNetworkEvent(int32_t code, int32_t value) {
    // Events with another value end here. The {2, 2} event for USB, for example, never reaches
    // onWirelessUp, although it shares code 2.
    if (value != 1) return;
    switch (code) {
        case 1:
            onNetworkDown();
            break;
        case 2:
            onWirelessUp();
            break;
        case 4:
            onNetworkStatusCheck();
            break;
        case 5:
            onInitBroughtDown();
            break;
        default:
            break;
    }
}

// The words an event must carry for what the callback reads of its class:
// the code for classes 8 and 64, the code and its value for class 256.
int32_t words_needed(int32_t cls) {
    return cls == EVMGR_CLASS_NETWORK ? 2 : 1;
}

}  // namespace

void networkEventCallback(EvMgrEvent *ev) {
    if (!ev) return;
    const int32_t cls = ev->type;
    // Class 128 is part of kEventMask but has no handler here, so its events leave at this test.
    if (cls != EVMGR_CLASS_DEVICE_STATE && cls != EVMGR_CLASS_CONFIG && cls != EVMGR_CLASS_NETWORK)
        return;
    // Must come before words is read: a class-256 event with one word would otherwise have
    // words[1] read past its end. Zero and negative counts are rejected too.
    if (ev->count < words_needed(cls)) {
        syslog(LOG_ERR, "networkEventCallback(): class %d event with %d words ignored\n",
               static_cast<int>(cls), static_cast<int>(ev->count));
        return;
    }
    const int32_t code = ev->words[0];
    switch (cls) {
        case EVMGR_CLASS_DEVICE_STATE:
            if (code == 2) onUsbConnected();
            if (code == 3) onUsbDisconnected();
            break;
        case EVMGR_CLASS_CONFIG:
            onConfigEvent(code);
            break;
        case EVMGR_CLASS_NETWORK:
            onNetworkEvent(code, ev->words[1]);
            break;
    }
}

int postNetworkEvent(int code, int value) {
    // The array lives only for this call. The return value is 0 whatever the send reports.
    const int words[2] = {code, value};
    sendEventToEvMgr(EVMGR_CLASS_NETWORK, 2, words, 0);
    return 0;
}

void tellInitNetworkUp() {
    SendNetworkEventToInit("tiwlan0", 1);
}

void showStatusPhrase(int phraseId) {
    SendStatusPromptIdToGui(5, 0x90001, 0, 3, 0, phraseId);
    GUI_AddStatusMessage(phraseId, nullptr);
}

int checkDuplicateIp(const char *ifname) {
    NetworkConfigRecord rec{};
    readNetworkConfig(&rec, ifname);
    // Address 0 means the record holds no address, so there is nothing to probe and no duplicate
    // is reported.
    if (rec.ipAddress == 0) return 0;
    char address[16];
    snprintf(address, sizeof address, "%s", ipToText(rec.ipAddress));
    if (!isThisAddressDuplicate(ifname, address)) return 0;
    syslog(LOG_ERR, "Duplicate IP detected on interface=%s, ip=%s", ifname, address);
    showStatusPhrase(kPhraseDuplicateIp);
    // Unlike onNetworkStatusCheck, this only shows the phrase and reports the result; taking the
    // network down or resetting it is left to the caller.
    return 1;
}

}  // namespace linkd
