/* Commands to the Java VM. Each command is a text of fields, each followed
 * by the delimiter "|", in a zero-filled 256-byte buffer that goes whole over
 * a new TCP connection to 127.0.0.1 port 13322, one connection per command,
 * after a pause of 50 ms; nothing is read back. A command whose text would
 * not fit in 255 characters, or one with a text field that holds the
 * delimiter (which the VM would read as more fields), is refused with a
 * logged error and never sent. Every sender returns 0 when its command was
 * sent and -1 when it was not, unless said otherwise. */
#ifndef LIB4619_JAVA_JVM_COMMANDS_H
#define LIB4619_JAVA_JVM_COMMANDS_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

enum { JWC_CMD_DELIMITER = '|', JWC_CMD_PORT = 13322, JWC_CMD_SIZE = 256 };

/* Sends length bytes of command on a new connection (callers pass
 * JWC_CMD_SIZE); a short send counts as sent. */
L4619_API int JwcGuiSendCmdToJVM(const char *command, int length) L4619_NOEXCEPT;

/* The MIDlet on screen: "pause" and "destroy" after the GUI notice 3,
 * "resume" after the notice 2, "minimize" with no notice. */
L4619_API int JwcGuiPauseMidlet(void) L4619_NOEXCEPT;
L4619_API int JwcGuiResumeMidlet(void) L4619_NOEXCEPT;
L4619_API int JwcGuiMinimizeMidlet(void) L4619_NOEXCEPT;
L4619_API int JwcGuiDestroyMidlet(void) L4619_NOEXCEPT;

/* "config": the trace level of the Java VM changed. */
L4619_API int JwcNotifyConfigChange(void) L4619_NOEXCEPT;

/* "callState", callRef, state, errId. ignored is not read. A state outside
 * 1 to 8 is logged and sends nothing; the result is then 0. */
L4619_API int JwcUpdateCallStateInfo(int callRef, int ignored, int state, int errId) L4619_NOEXCEPT;

/* "settings" with text. */
L4619_API int jwcGuiDisplayMidletSettings(const char *text) L4619_NOEXCEPT;

/* A suite named by its id: "destroyWID", "resumeWID", "pauseWID" and
 * "uninstall" with the id's text; the int forms send the number in decimal,
 * and the resume form publishes the GUI notice 2 after a successful send. */
L4619_API int jwcGuiDestroyWithSuiteID(const char *id) L4619_NOEXCEPT;
L4619_API int jwcGuiResumeWithSuiteID(const char *id) L4619_NOEXCEPT;
L4619_API int jwcGuiPauseWithSuiteID(const char *id) L4619_NOEXCEPT;
L4619_API int jwcGuiResumeWithSuiteIDintParam(int id) L4619_NOEXCEPT;
L4619_API int jwcGuiPauseWithSuiteIDintParam(int id) L4619_NOEXCEPT;
L4619_API int JwcGuiRequestUnInstallMidlet(const char *id) L4619_NOEXCEPT;

/* "installAndLaunch", url, the services entry index in decimal, with no
 * delimiter after the index. */
L4619_API int JwcGuiRequestInstallAndDisplayMidlet(const char *url, int index) L4619_NOEXCEPT;

/* The delimiter (124) and the VM's command port (13322). */
L4619_API int JwcGuiGetCmdDelimiter(void) L4619_NOEXCEPT;
L4619_API int JwcGuiGetCmdListnerPort(void) L4619_NOEXCEPT;

/* GUI notices, class-1024 events of one word for the GUI process. */
enum {
    JWC_GUI_MIDLET_RESUMED = 2,
    JWC_GUI_MIDLET_PAUSED = 3 /* also destroyed, or the state table reset */
};

/* Publishes the notice value: the result of sendEventToEvMgr. */
L4619_API int JwcGuiSendEventToGui(int value) L4619_NOEXCEPT;

/* 1 while the Java service is installed (its marker file
 * "/var/tmp/fwupdate.aomok" exists and is readable), else 0. */
L4619_API int JwcIsJavaActive(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
