// The commands of the GUI, the call-processing side and the network daemon
// to the Java VM, and the notices that tell the GUI what became of a MIDlet.
#include "lib4619/java/jvm_commands.h"

#include <fcntl.h>
#include <syslog.h>

#include "lib4619/common/unique_fd.h"
#include "lib4619/events/events.h"
#include "lib4619/java/jvm_command.h"

using l4619::java::JvmCommand;
using l4619::java::JwcGuiSendSimpleCmd;

namespace {

constexpr const char kJavaMarker[] = "/var/tmp/fwupdate.aomok";

// Names of the call states 1 to 8 (and 0) for the debug line.
const char *const gSK_UI_DebugStr[] = {
    "Unkown",          "SK_UI_DIALTONE",       "SK_UI_RINGOUT", "SK_UI_RINGIN", "SK_UI_BUSY",
    "SK_UI_CONNECTED", "SK_UI_VOICE_TX_READY", "SK_UI_HOLD",    "SK_UI_END"};
// Highest valid index of the table above; the two must change together.
constexpr int kLastCallState = 8;

// A command with one text field after its word.
int send_with_text(const char *caller, const char *word, const char *text) {
    // A null text needs no check here: the builder refuses it, logs caller's name and returns -1.
    return JvmCommand(caller).text(word).text(text).send();
}

int send_with_number(const char *caller, const char *word, int number) {
    return JvmCommand(caller).text(word).number(number).send();
}

}  // namespace

int JwcGuiSendEventToGui(int value) noexcept {
    // The value returned is the event manager's, and the wrappers below that announce a change
    // ignore it.
    return sendEventToEvMgr(EVMGR_CLASS_GUI, 1, &value, 0);
}

int JwcGuiPauseMidlet() noexcept {
    // The notice goes out before the command and whatever becomes of it; the return value speaks
    // for the command alone.
    JwcGuiSendEventToGui(JWC_GUI_MIDLET_PAUSED);
    return JwcGuiSendSimpleCmd("pause");
}

int JwcGuiResumeMidlet() noexcept {
    JwcGuiSendEventToGui(JWC_GUI_MIDLET_RESUMED);
    return JwcGuiSendSimpleCmd("resume");
}

int JwcGuiMinimizeMidlet() noexcept {
    return JwcGuiSendSimpleCmd("minimize");
}

int JwcGuiDestroyMidlet() noexcept {
    // The GUI gets the same notice as for a pause; only the command word differs.
    JwcGuiSendEventToGui(JWC_GUI_MIDLET_PAUSED);
    return JwcGuiSendSimpleCmd("destroy");
}

int JwcNotifyConfigChange() noexcept {
    return JwcGuiSendSimpleCmd("config");
}

// The second parameter is ignored. A state outside 1 to 8 is logged and dropped with 0, which a
// caller can't tell from a command that was sent. The check also guards the table lookup below.
int JwcUpdateCallStateInfo(int callRef, int, int state, int errId) noexcept {
    if (state < 1 || state > kLastCallState) {
        syslog(LOG_ERR, "JwcUpdateCallStateInfo():Invalid call state=%d", state);
        return 0;
    }
    syslog(LOG_DEBUG, "JwcUpdateCallStateInfo( call-ref=%d, call-state=%s, errId=%d", callRef,
           gSK_UI_DebugStr[state], errId);
    // Call 5 in state 1 with errId 0 sends the fields callState, 5, 1 and 0, each followed by the
    // delimiter.
    return JvmCommand(__func__)
        .text("callState")
        .number(callRef)
        .number(state)
        .number(errId)
        .send();
}

int jwcGuiDisplayMidletSettings(const char *text) noexcept {
    return send_with_text(__func__, "settings", text);
}

int jwcGuiDestroyWithSuiteID(const char *id) noexcept {
    syslog(LOG_DEBUG, "LIBJWC - jwcGuiDisplayMidletSettings");
    return send_with_text(__func__, "destroyWID", id);
}

// Unlike the int form below, this one sends the GUI no notice.
int jwcGuiResumeWithSuiteID(const char *id) noexcept {
    syslog(LOG_DEBUG, "LIBJWC - jwcGuiResumeWithSuiteID");
    return send_with_text(__func__, "resumeWID", id);
}

int jwcGuiPauseWithSuiteID(const char *id) noexcept {
    syslog(LOG_DEBUG, "LIBJWC - jwcGuiDisplayMidletSettings");
    return send_with_text(__func__, "pauseWID", id);
}

int jwcGuiResumeWithSuiteIDintParam(int id) noexcept {
    syslog(LOG_DEBUG, "LIBJWC - jwcGuiResumeWithSuiteID(int)");
    int rc = send_with_number(__func__, "resumeWID", id);
    // The GUI hears of the resume only once the command went out, whereas JwcGuiResumeMidlet
    // announces it beforehand.
    if (rc == 0) JwcGuiSendEventToGui(JWC_GUI_MIDLET_RESUMED);
    return rc;
}

// Sends no notice even on success, so a caller that wants the GUI told must do it separately.
int jwcGuiPauseWithSuiteIDintParam(int id) noexcept {
    syslog(LOG_DEBUG, "LIBJWC - jwcGuiPauseWithSuiteID(int)");
    return send_with_number(__func__, "pauseWID", id);
}

int JwcGuiRequestUnInstallMidlet(const char *id) noexcept {
    return send_with_text(__func__, "uninstall", id);
}

int JwcGuiRequestInstallAndDisplayMidlet(const char *url, int index) noexcept {
    syslog(LOG_DEBUG, "JwcGuiRequestInstallAndDisplayMidlet(url=%s, index=%d)",
           url ? url : "(null)", index);
    // The index ends the command without a delimiter, so no field can follow it. A null url is
    // only made printable for the log above; here it refuses the command.
    return JvmCommand(__func__).text("installAndLaunch").text(url).last_number(index).send();
}

int JwcGuiGetCmdDelimiter() noexcept {
    return JWC_CMD_DELIMITER;
}

int JwcGuiGetCmdListnerPort() noexcept {
    return JWC_CMD_PORT;
}

int JwcIsJavaActive() noexcept {
    // Only whether the marker opens matters, its content is never read. O_NONBLOCK keeps the open
    // from waiting should the path be a FIFO, and UniqueFd closes the descriptor on return.
    l4619::UniqueFd marker(open(kJavaMarker, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (marker) return 1;
    // Any failed open lands here, a lack of permission or of descriptors as well as an absent
    // marker.
    syslog(LOG_INFO,
           "MIDlet Service is not active. Installation of java package might have been "
           "unsuccessful");
    return 0;
}
