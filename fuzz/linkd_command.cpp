// Fuzz target: a message as linkd's command queue may deliver it (any bytes
// after mtype, any length), read as the command thread reads it, and a pid
// file's text. Whatever the bytes, a command never holds more than 508 of
// them, every text stays inside its field and the message, none carries a
// NUL, and a pid never comes from a number that does not fit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linkd/inetd_decode.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

// A text of the field at offset (after mtype) of size bytes, in a message of
// length bytes.
void check_text(const std::string &text, size_t offset, size_t size, size_t length) {
    check(text.size() <= size);
    check(offset + text.size() <= length || text.empty());
    check(text.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    linkd::ReceivedCmd cmd = linkd::receivedCommand(1, data, size);
    check(cmd.length <= INETD_CMD_BODY_MAX && cmd.length <= size);
    check(linkd::minimumLength(cmd.msg.code) >= 4);

    linkd::TftpRequest t = linkd::tftpRequest(cmd);
    check_text(t.requesterId, 4, 8, cmd.length);
    check_text(t.text16, 12, 8, cmd.length);
    check_text(t.text24, 20, 8, cmd.length);
    check_text(t.server, 28, 64, cmd.length);
    check_text(t.remoteFile, 92, 255, cmd.length);
    check_text(t.localPath, 347, INETD_CMD_BODY_MAX - 347, cmd.length);
    linkd::PingRequest p = linkd::pingRequest(cmd);
    check_text(p.requesterId, 4, 4, cmd.length);
    check_text(p.target, 8, INETD_CMD_BODY_MAX - 8, cmd.length);

    pid_t pid = linkd::pidFromText(reinterpret_cast<const char *>(data), size);
    check(pid >= -2147483647);
    return 0;
}
