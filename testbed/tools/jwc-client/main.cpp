// jwc-client: a handset process (the GUI or the call-processing side) that
// talks to the Java VM through the library, for the simulated handset and
// for a person at a shell. Each command makes one library call and tells
// what it returned.
//
//   jwc-client call-state REF STATE ERRID     JwcUpdateCallStateInfo
//   jwc-client pause|resume|minimize|destroy  the MIDlet on screen
//   jwc-client config                         JwcNotifyConfigChange
//   jwc-client settings TEXT                  jwcGuiDisplayMidletSettings
//   jwc-client resume-id|pause-id|destroy-id|uninstall ID
//   jwc-client install URL INDEX              JwcGuiRequestInstallAndDisplayMidlet
//   jwc-client launch ID                      JwcGuiRequestDisplayMidlet
//   jwc-client open                           anyMIDletOpen
//   jwc-client state ID                       the suite's state and key card
//   jwc-client pause-all                      pauseMinimizedMidletsWithRes
//   jwc-client reset                          jwcReset
//   jwc-client key CODE TYPE                  JwcGuiSendKeyPressToJVM
//   jwc-client display                        copies the MIDlet display
//
// Exits 0 once the call was made, whatever it returned; 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib4619/java/jvm_commands.h"
#include "lib4619/java/jvm_display.h"
#include "lib4619/java/midlet_state.h"

namespace {

int usage() {
    fprintf(stderr, "usage: jwc-client COMMAND [ARG...] (see the source for the commands)\n");
    return 2;
}

int said(const char *call, int result) {
    printf("%s returned %d\n", call, result);
    return 0;
}

int display() {
    JvmDisplayChannel channel{-1, -1, nullptr, -1, -1};
    std::vector<unsigned char> copy(static_cast<size_t>(JwcGetSharedMemorySize()));
    int rc = JwcGuiGetMidletDisplayContent(&channel, copy.data(), static_cast<int>(copy.size()));
    printf("JwcGuiGetMidletDisplayContent returned %d", rc);
    if (rc == 0) {
        unsigned sum = 0;
        for (unsigned char b : copy) sum = sum * 31 + b;
        printf(": %zu bytes, beginning %02x %02x %02x %02x, checksum %08x", copy.size(), copy[0],
               copy[1], copy[2], copy[3], sum);
    }
    printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    auto arg = [&](int i) { return i < argc ? argv[i] : nullptr; };
    auto num = [&](int i) { return i < argc ? atoi(argv[i]) : 0; };
    bool one = argc == 3, two = argc == 4;

    if (cmd == "call-state" && argc == 5)
        return said("JwcUpdateCallStateInfo", JwcUpdateCallStateInfo(num(2), 0, num(3), num(4)));
    if (cmd == "pause" && argc == 2) return said("JwcGuiPauseMidlet", JwcGuiPauseMidlet());
    if (cmd == "resume" && argc == 2) return said("JwcGuiResumeMidlet", JwcGuiResumeMidlet());
    if (cmd == "minimize" && argc == 2) return said("JwcGuiMinimizeMidlet", JwcGuiMinimizeMidlet());
    if (cmd == "destroy" && argc == 2) return said("JwcGuiDestroyMidlet", JwcGuiDestroyMidlet());
    if (cmd == "config" && argc == 2) return said("JwcNotifyConfigChange", JwcNotifyConfigChange());
    if (cmd == "settings" && one)
        return said("jwcGuiDisplayMidletSettings", jwcGuiDisplayMidletSettings(arg(2)));
    if (cmd == "resume-id" && one)
        return said("jwcGuiResumeWithSuiteID", jwcGuiResumeWithSuiteID(arg(2)));
    if (cmd == "pause-id" && one)
        return said("jwcGuiPauseWithSuiteID", jwcGuiPauseWithSuiteID(arg(2)));
    if (cmd == "destroy-id" && one)
        return said("jwcGuiDestroyWithSuiteID", jwcGuiDestroyWithSuiteID(arg(2)));
    if (cmd == "uninstall" && one)
        return said("JwcGuiRequestUnInstallMidlet", JwcGuiRequestUnInstallMidlet(arg(2)));
    if (cmd == "install" && two)
        return said("JwcGuiRequestInstallAndDisplayMidlet",
                    JwcGuiRequestInstallAndDisplayMidlet(arg(2), num(3)));
    if (cmd == "launch" && one)
        return said("JwcGuiRequestDisplayMidlet", JwcGuiRequestDisplayMidlet(arg(2)));
    if (cmd == "open" && argc == 2) {
        int open = anyMIDletOpen();
        printf("anyMIDletOpen returned %d (openedMidletSuiteID %d)\n", open, openedMidletSuiteID);
        return 0;
    }
    if (cmd == "state" && one) {
        printf("suite %s: state %d, key card %s\n", arg(2),
               NtvMdltMgr_GetMdltStateBySuiteID(num(2)), getJWCCardFromSuiteID(arg(2)));
        return 0;
    }
    if (cmd == "pause-all" && argc == 2)
        return said("pauseMinimizedMidletsWithRes", pauseMinimizedMidletsWithRes());
    if (cmd == "reset" && argc == 2) return said("jwcReset", jwcReset());
    if (cmd == "key" && two) {
        JvmDisplayChannel channel{-1, -1, nullptr, -1, -1};
        return said("JwcGuiSendKeyPressToJVM", JwcGuiSendKeyPressToJVM(&channel, num(2), num(3)));
    }
    if (cmd == "display" && argc == 2) return display();
    return usage();
}
