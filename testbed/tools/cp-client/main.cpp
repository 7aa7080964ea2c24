// cp-client: a handset process (the GUI or the call-processing side) that
// passes events on through the call-processing bridge, for the simulated
// handset and for a person at a shell. Each command makes one library call
// and tells what it returned.
//
//   cp-client event NAME [DATA]              SK_handleEvent (DATA as text)
//   cp-client lcd STATE                      SK_Notify_LCD_State_Change
//   cp-client dial DIGITS SEL1 SEL2 FLAGS    SK_sendDial
//   cp-client dtmf DIGITS SEL1 SEL2          SK_sendDtmf
//   cp-client call-cmd COMMAND SEL1 SEL2     SK_sendCallCmd
//   cp-client tspec VALUE1 VALUE2            PostTspecResponse
//   cp-client audio NAME V1 V2 V3            AUD_handleEvent_old
//   cp-client caps                           SIG3GUI_GetDeviceCaps
//   cp-client is-caps TEXT                   SIG3GUI_IsGetDeviceCaps
//   cp-client call-state MODULE APPLID ARG STATE ERRID
//                                            SK_Notify_Call_State
//   cp-client register 0|1                   SIG3_setRegisterOk (creating the
//                                            call-state block if need be)
//
// Numbers are decimal or 0x hex. Exits 0 once the call was made, whatever it
// returned; 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib4619/calls/call_processing.h"
#include "lib4619/calls/call_state.h"

namespace {

int usage() {
    fprintf(stderr, "usage: cp-client COMMAND [ARG...] (see the source for the commands)\n");
    return 2;
}

int said(const char *call, int result) {
    printf("%s returned %d\n", call, result);
    fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    auto num = [&](int i) { return static_cast<int>(strtol(argv[i], nullptr, 0)); };
    auto unum = [&](int i) { return static_cast<unsigned>(strtoul(argv[i], nullptr, 0)); };

    if (cmd == "event" && (argc == 3 || argc == 4)) {
        std::vector<char> event(argv[2], argv[2] + std::string(argv[2]).size() + 1);
        int rc = SK_handleEvent(event.data(), argc == 4 ? argv[3] : nullptr);
        if (std::string(event.data()) != argv[2]) printf("the event now reads %s\n", event.data());
        return said("SK_handleEvent", rc);
    }
    if (cmd == "lcd" && argc == 3)
        return said("SK_Notify_LCD_State_Change", SK_Notify_LCD_State_Change(num(2)));
    if (cmd == "dial" && argc == 6)
        return said("SK_sendDial", SK_sendDial(argv[2], unum(3), unum(4), unum(5)));
    if (cmd == "dtmf" && argc == 5)
        return said("SK_sendDtmf", SK_sendDtmf(argv[2], unum(3), unum(4)));
    if (cmd == "call-cmd" && argc == 5)
        return said("SK_sendCallCmd", SK_sendCallCmd(num(2), unum(3), unum(4)));
    if (cmd == "tspec" && argc == 4)
        return said("PostTspecResponse", PostTspecResponse(num(2), num(3)));
    if (cmd == "audio" && argc == 6)
        return said("AUD_handleEvent_old", AUD_handleEvent_old(argv[2], num(3), num(4), num(5)));
    if (cmd == "caps" && argc == 2) {
        char buf[SIG3GUI_DEVICE_CAPS_LEN];
        int rc = SIG3GUI_GetDeviceCaps(buf);
        printf("%s\n", buf);
        return said("SIG3GUI_GetDeviceCaps", rc);
    }
    if (cmd == "is-caps" && argc == 3)
        return said("SIG3GUI_IsGetDeviceCaps", SIG3GUI_IsGetDeviceCaps(argv[2]));
    if (cmd == "call-state" && argc == 7) {
        SK_Notify_Call_State(unum(2), unum(3), num(4), num(5), num(6));
        printf("SK_Notify_Call_State returned\n");
        return 0;
    }
    if (cmd == "register" && argc == 3) {
        if (initGZELPVarStruct() != 1) return said("initGZELPVarStruct", 0);
        if (SIG3_setRegisterOk(num(2)) != 0) return said("SIG3_setRegisterOk", -1);
        printf("registered: %d\n", SIG3_getRegisterOk());
        return 0;
    }
    return usage();
}
