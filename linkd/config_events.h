// The daemon's reactions to configuration and device-state events, called
// by the event callback on the event thread.
#pragma once

namespace linkd {

void onNetworkProfileChanged();  // 64, 3
void onCallControlChanged();     // 64, 4
void onMiscChanged();            // 64, 5
void onTraceLevelsChanged();     // 64, 7
void onNetworkReset();           // 64, 12
void onUsbSettingsChanged();     // 64, 13
void onWlanConnectivity();       // 64, 15
void onPreserveSyslog();         // 64, 30
void onWavelinkChanged();        // 64, 37
void onUsbConnected();           // 8, 2
void onUsbDisconnected();        // 8, 3

}  // namespace linkd
