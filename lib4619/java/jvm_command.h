// Building one command for the Java VM, field by field, with every length
// and every field's text checked before anything goes out.
#pragma once

#include <cstddef>

#include "lib4619/java/jvm_commands.h"

namespace l4619::java {

class JvmCommand {
  public:
    // caller names the exported function in the log line of a refusal.
    explicit JvmCommand(const char *caller) noexcept : caller_(caller) {}
    JvmCommand(const JvmCommand &) = delete;
    JvmCommand &operator=(const JvmCommand &) = delete;

    // A text field and its delimiter; a missing text or one holding the
    // delimiter refuses the command.
    JvmCommand &text(const char *field) noexcept;
    // A number in decimal and its delimiter.
    JvmCommand &number(int value) noexcept;
    // A number in decimal with no delimiter after it: the command ends open.
    JvmCommand &last_number(int value) noexcept;

    // Sends the whole buffer; -1 without sending anything when a field was
    // refused or the text outgrew 255 characters.
    int send() noexcept;

  private:
    void append(const char *bytes, size_t n, bool delimited) noexcept;

    const char *caller_;
    char buf_[JWC_CMD_SIZE] = {};
    size_t len_ = 0;
    bool refused_ = false;
};

// The command word alone, with its delimiter.
int JwcGuiSendSimpleCmd(const char *word) noexcept;

}  // namespace l4619::java
