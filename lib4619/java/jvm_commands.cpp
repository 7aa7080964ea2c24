// The commands of the GUI, the call-processing side and the network daemon
// to the Java VM.
#include "lib4619/java/jvm_commands.h"

#include "lib4619/java/jvm_command.h"

using l4619::java::JwcGuiSendSimpleCmd;

int JwcNotifyConfigChange() noexcept {
    return JwcGuiSendSimpleCmd("config");
}

int JwcGuiGetCmdDelimiter() noexcept {
    return JWC_CMD_DELIMITER;
}

int JwcGuiGetCmdListnerPort() noexcept {
    return JWC_CMD_PORT;
}
