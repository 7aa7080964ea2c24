/*
 * Collects a command's fields in a fixed, zero-filled buffer and passes it to the VM channel.
 * Fields go through append, which keeps the length within bounds. The first bad or oversized field
 * sets a refusal that sticks: later fields are ignored and send returns -1, so callers can chain
 * calls and check only the last result.
 */
#include "lib4619/java/jvm_command.h"

#include <syslog.h>

#include <charconv>
#include <cstring>

namespace l4619::java {

namespace {

// The last byte of the buffer stays NUL: the VM reads the text up to it.
constexpr size_t kMaxText = JWC_CMD_SIZE - 1;

}  // namespace

void JvmCommand::append(const char *bytes, size_t n, bool delimited) noexcept {
    if (refused_) return;
    size_t need = n + (delimited ? 1 : 0);
    // len_ never exceeds kMaxText, so the subtraction can't wrap. With 250 characters held, a
    // delimited field of 4 fits and one of 5 is refused.
    if (need > kMaxText - len_) {
        syslog(LOG_ERR, "%s(): the command is longer than %d characters, not sent", caller_,
               static_cast<int>(kMaxText));
        refused_ = true;
        return;
    }
    memcpy(buf_ + len_, bytes, n);
    len_ += n;
    if (delimited) buf_[len_++] = JWC_CMD_DELIMITER;
}

JvmCommand &JvmCommand::text(const char *field) noexcept {
    if (refused_) return *this;
    if (!field) {
        syslog(LOG_ERR, "%s(): a field of the command is missing, not sent", caller_);
        refused_ = true;
        return *this;
    }
    // Bounded: a text longer than the buffer is refused as too long anyway.
    size_t n = strnlen(field, JWC_CMD_SIZE);
    // A delimiter inside a field would shift every field after it.
    if (memchr(field, JWC_CMD_DELIMITER, n)) {
        syslog(LOG_ERR, "%s(): a field holds the command delimiter, not sent: %.64s", caller_,
               field);
        refused_ = true;
        return *this;
    }
    append(field, n, true);
    return *this;
}

JvmCommand &JvmCommand::number(int value) noexcept {
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    // to_chars writes no NUL, so the length comes from its end pointer; 16 bytes hold any 32-bit
    // int.
    append(digits, static_cast<size_t>(r.ptr - digits), true);
    return *this;
}

JvmCommand &JvmCommand::last_number(int value) noexcept {
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    append(digits, static_cast<size_t>(r.ptr - digits), false);
    return *this;
}

int JvmCommand::send() noexcept {
    if (refused_) return -1;
    // Sends the full buffer whatever the text's length; the rest is zeros.
    return JwcGuiSendCmdToJVM(buf_, JWC_CMD_SIZE);
}

int JwcGuiSendSimpleCmd(const char *word) noexcept {
    return JvmCommand("JwcGuiSendSimpleCmd").text(word).send();
}

}  // namespace l4619::java
