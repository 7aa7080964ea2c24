// Dials, DTMF digits, call commands and TSPEC responses to call processing.
// Dials, digits and commands go only while the handset is registered with
// its call-control server: call processing could do nothing with them.
#include <syslog.h>

#include <cstring>

#include "lib4619/calls/call_processing.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/calls/cp_internal.h"
#include "lib4619/events/events.h"

namespace l4619::calls {

namespace {

// Word 0: the kind and, above it, what is sent.
constexpr uint32_t kDial = CP_MSG_DIAL + 65536u * 1, kDtmf = CP_MSG_DIAL + 65536u * 2,
                   kCallCommand = CP_MSG_DIAL + 65536u * 3;
static_assert(kDial == 0x10004 && kDtmf == 0x20004 && kCallCommand == 0x30004);
constexpr unsigned kNoDialNotice = 1;  // bit 0 of a dial's flags
constexpr int kDialNotice = 3;         // the class-1024 word before a dial
constexpr int kFirstCommand = 1, kLastCommand = 3;

// Whether digits can go: present, within the message's field (a dial cut
// short would reach another number, and be reported as made), and the
// handset registered.
bool digits_can_go(const char *who, const char *digits) {
    if (!digits || !*digits) return false;
    size_t len = strnlen(digits, CP_DIAL_DIGITS_LEN + 1);
    if (len > CP_DIAL_DIGITS_LEN) {
        syslog(LOG_ERR, "%s(): digits longer than %d refused\n", who, CP_DIAL_DIGITS_LEN);
        return false;
    }
    return SIG3_getRegisterOk() != 0;
}

CallProcessingMessage dial_message(uint32_t word0, unsigned selector1, unsigned selector2) {
    CallProcessingMessage m{};
    m.word0 = word0;
    m.body.dial.selector1 = selector1 & 0xFFFF;
    m.body.dial.selector2 = selector2 & 0xFFFF;
    return m;
}

void put_digits(CallProcessingMessage &m, const char *digits) {
    memcpy(m.body.dial.digits, digits, strnlen(digits, CP_DIAL_DIGITS_LEN));
}

}  // namespace

}  // namespace l4619::calls

using namespace l4619::calls;

extern "C" {

int SK_sendDial(const char *digits, unsigned selector1, unsigned selector2,
                unsigned flags) noexcept {
    if (!digits_can_go("SK_sendDial", digits)) return 0;
    if (!(flags & kNoDialNotice)) sendEventToEvMgr(EVMGR_CLASS_GUI, 1, &kDialNotice, 0);
    CallProcessingMessage m = dial_message(kDial, selector1, selector2);
    m.body.dial.flags = flags;
    put_digits(m, digits);
    send_to_call_processing(m);
    return 1;
}

int SK_sendDtmf(const char *digits, unsigned selector1, unsigned selector2) noexcept {
    if (!digits_can_go("SK_sendDtmf", digits)) return 0;
    CallProcessingMessage m = dial_message(kDtmf, selector1, selector2);
    put_digits(m, digits);
    send_to_call_processing(m);
    return 1;
}

int SK_sendCallCmd(int command, unsigned selector1, unsigned selector2) noexcept {
    if (command < kFirstCommand || command > kLastCommand || SIG3_getRegisterOk() == 0) return 0;
    CallProcessingMessage m = dial_message(kCallCommand, selector1, selector2);
    m.body.dial.flags = static_cast<uint32_t>(command);
    send_to_call_processing(m);
    return 1;
}

int PostTspecResponse(int value1, int value2) noexcept {
    CallProcessingMessage m{};
    m.word0 = CP_MSG_TSPEC;
    m.body.tspec.value1 = value1;
    m.body.tspec.value2 = value2;
    send_to_call_processing(m, CP_TSPEC_WORDS);
    return 1;
}

}  // extern "C"
