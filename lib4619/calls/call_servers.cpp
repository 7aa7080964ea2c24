// The three call-control server records, the server connection table, and
// the wireless driver's packet classifiers for those connections. Addresses
// and ports are kept in whatever byte order the call-processing process
// stores them; they are only compared and passed on.
#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>

#include <cstring>

#include "lib4619/calls/calls_internal.h"
#include "platform/wlan/wlan.h"

using l4619::calls::copy_fixed;
using l4619::calls::HeldCalls;
using l4619::calls::kCallBlock;

namespace {

// What the wireless driver is told about a call-control connection.
constexpr int kProtocolTcp = 6;
constexpr int kClassifierKind = 4;

// Name, address and port are written under one hold, so another holder of the block never sees a
// mix of two records. The index is not checked here; callers pass one of the CALL_SERVER
// constants, 0 to 2.
int set_server(int which, const char *name, int address, unsigned port) {
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    copy_fixed(block->serverName[which], name, CALL_SERVER_NAME_LEN);
    block->serverAddress[which] = address;
    // Only the low 16 bits are kept: 65616 is stored as 80.
    block->serverPort[which] = static_cast<uint16_t>(port);
    return 0;
}

// The record is gathered into locals that start at zero, so a block that cannot be taken reads as
// address 0 and port 0, with result 0.
int get_server(int which, char *name, int *address, unsigned short *port) {
    int32_t a = 0;
    uint16_t p = 0;
    // Cleared before the block is tried, so the caller's 128 bytes are defined even when the hold
    // fails.
    if (name) memset(name, 0, CALL_SERVER_NAME_LEN);
    {
        // The inner scope ends the hold before the caller's address and port are written.
        HeldCalls block(kCallBlock);
        if (block) {
            if (name) copy_fixed(name, block->serverName[which], CALL_SERVER_NAME_LEN);
            a = block->serverAddress[which];
            p = block->serverPort[which];
        }
    }
    if (address) *address = a;
    if (port) *port = p;
    // An address stored with port 0 gives 0, although both values have already been handed out.
    return a != 0 && p != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int SIG3GUI_setPrimaryTVN(const char *name, int address, unsigned port) noexcept {
    return set_server(CALL_SERVER_PRIMARY, name, address, port);
}
int SIG3GUI_setStandbyTVN(const char *name, int address, unsigned port) noexcept {
    return set_server(CALL_SERVER_STANDBY, name, address, port);
}
int SIG3GUI_setRMTF(const char *name, int address, unsigned port) noexcept {
    return set_server(CALL_SERVER_FALLBACK, name, address, port);
}

int SIG3GUI_getPrimaryTVN(char *name, int *address, unsigned short *port) noexcept {
    return get_server(CALL_SERVER_PRIMARY, name, address, port);
}
int SIG3GUI_getStandbyTVN(char *name, int *address, unsigned short *port) noexcept {
    return get_server(CALL_SERVER_STANDBY, name, address, port);
}
int SIG3GUI_getRMTF(char *name, int *address, unsigned short *port) noexcept {
    return get_server(CALL_SERVER_FALLBACK, name, address, port);
}

// The entry number is also the base of the classifier number, so a connection has to keep its
// entry for as long as its classifiers are installed.
void SIG3GUI_storeTVNEntry(int entry, int address, unsigned port) noexcept {
    if (entry < 0 || entry >= CALL_TVN_ENTRIES) return;
    HeldCalls block(kCallBlock);
    if (!block) return;
    block->tvnAddress[entry] = address;
    block->tvnPort[entry] = static_cast<uint16_t>(port);
}

// The port is cut to 16 bits as in SIG3GUI_storeTVNEntry, so both sides compare alike. If two
// entries hold the same pair, the lower one is returned.
int SIG3GUI_FindTVNEntry(int address, unsigned port) noexcept {
    HeldCalls block(kCallBlock);
    if (!block) return -1;
    auto p = static_cast<uint16_t>(port);
    for (int entry = 0; entry < CALL_TVN_ENTRIES; ++entry)
        if (block->tvnAddress[entry] == address && block->tvnPort[entry] == p) return entry;
    return -1;
}

// The server must have been stored with SIG3GUI_storeTVNEntry first. Nothing is reported back:
// each early return leaves the driver untouched.
void SIG3GUI_setZelpCosInfo(int socket, int address, unsigned port) noexcept {
    // The table look-up gives the block back before the driver is called.
    int entry = SIG3GUI_FindTVNEntry(address, port);
    if (entry < 0) return;
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&local), &len) != 0) return;
    // The cast below reads the storage as sockaddr_in, which is valid only for this family and at
    // least this length.
    if (local.ss_family != AF_INET || len < sizeof(sockaddr_in)) return;
    const auto &in = reinterpret_cast<const sockaddr_in &>(local);
    unsigned local_address = in.sin_addr.s_addr;  // as the socket holds it
    // The local port is turned into host order, while the local address stays in network order and
    // the server's pair is passed as the caller gave it.
    unsigned short local_port = ntohs(in.sin_port);
    auto server_address = static_cast<unsigned>(address);
    auto server_port = static_cast<unsigned short>(port);
    // Entry 0 gives classifier 11 and entry 4 gives 15. Both directions use the same number, which
    // is how the removal finds them again.
    int classifier = entry + CALL_TVN_CLASSIFIER_BASE;
    // The receive classifier is given both ends of the connection, the transmit classifier only
    // the server's end.
    wlanAPI_add_rx_classifier(local_address, server_address, local_port, server_port, kProtocolTcp,
                              kClassifierKind, classifier);
    wlanAPI_add_tx_classifier(server_address, server_port, kClassifierKind, classifier);
    syslog(LOG_DEBUG, "Classify COS for TVN conn(%d): r_addr=0x%x (p=%d), l_addr=0x%x (p=%d)\n",
           classifier, server_address, server_port, local_address, local_port);
}

// The classifier number is worked out again from the table, so this must run before the entry is
// overwritten or resetGZELPVarStruct clears it; afterwards the look-up no longer leads to that
// number.
int SIG3GUI_removeZelpCosInfo(int address, unsigned port) noexcept {
    int entry = SIG3GUI_FindTVNEntry(address, port);
    if (entry < 0) return -1;
    int classifier = entry + CALL_TVN_CLASSIFIER_BASE;
    wlanAPI_remove_rx_classifier(classifier);
    // Only the transmit removal's result reaches the caller; the receive removal's is dropped.
    return wlanAPI_remove_tx_classifier(classifier);
}

}  // extern "C"
