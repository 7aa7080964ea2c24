// The network state machine: the daemon's reaction to the handset's events,
// and the up/down handshake with init.
#pragma once

#include "lib4619/events/events.h"

namespace linkd {

// Event classes the daemon subscribes to: 8, 64, 128 and 256.
inline constexpr unsigned kEventMask = 0x1C8;

// The subscription callback; it never frees the event.
void networkEventCallback(EvMgrEvent *ev);

// Publishes the class-256 event {code, value}: {1, 1} network down, {2, 1}
// wireless up, {2, 2} USB up.
int postNetworkEvent(int code, int value);
void tellInitNetworkUp();
// A status prompt and a status-log record of the phrase.
void showStatusPhrase(int phraseId);
// 1 when another host holds the address of the interface's stored record.
int checkDuplicateIp(const char *ifname);

}  // namespace linkd
