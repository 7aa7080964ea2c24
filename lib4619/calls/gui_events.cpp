// GUI events to call processing: the event's name picks its row of
// guiEventTable, whose code, with a parameter read from what follows the
// name, makes word 0 of the message; some codes carry data in words 1 to 20.
#include <syslog.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/calls/call_processing.h"
#include "lib4619/calls/cp_internal.h"

namespace l4619::calls {

namespace {

constexpr char kSoftkeyPrefix[] = "ZQSK_";
constexpr size_t kSoftkeyPrefixLen = sizeof kSoftkeyPrefix - 1;
constexpr int kMaxSoftkeyInstance = 24;

// Row codes the translation treats apart.
enum : uint8_t {
    kSpeedDial = 18,
    kCidMissed = 19,
    kCidPlaced = 20,
    kCidReceived = 21,
    kDigit = 23,
    kKeyDigit = 24,  // the code a key's digit is sent with
    kKey0 = 27,
    kKey9 = 36,
    kKeyStar = 37,
    kKeyPound = 38,
    kStar = 39,
    kPound = 40,
    kEditDial = 41,
    kLine = 95,
    kSendUserData = 99,
    kAutoDial = 103,
    kUserDataResponse = 109,
    kLcdState = 110,
    kDirectedPark = 112,
    kBlfSpeedDial = 116,
    kIntercom = 117,
    kDoNotDisturb = 118,
    kRequestBlf = 119,
    kCallLogBlfCancel = 120,
    kMobility = 121,
    kSoftkey = 123,
    kSetPredial = 126,
};

// A decimal number as atoi reads it (blanks, a sign, digits up to the first
// non-digit; nothing gives 0), without atoi's undefined overflow: a value
// beyond int stops at its limit, as the handset's C library gives it.
int decimal(const char *text) {
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A softkey event ends in its two-digit instance: read and cut it off the
// caller's text. The instance, or 0 when it is not 0 to 24.
int take_softkey_instance(char *event, size_t &len) {
    const char digits[3] = {event[len - 2], event[len - 1], '\0'};
    event[len - 2] = '\0';
    len -= 2;
    int n = decimal(digits);
    return n >= 0 && n <= kMaxSoftkeyInstance ? n : 0;
}

struct Translated {
    uint8_t code;
    int parameter;
};

// The code sent and its parameter, from the row's code and the rest of the
// event after the row's name.
Translated translate(uint8_t code, const char *rest, int softkey_instance) {
    switch (code) {
        case kCidMissed:
        case kCidPlaced:
        case kCidReceived:
            // A separator stands between the name and the number.
            return {code, *rest ? decimal(rest + 1) : 0};
        case kSpeedDial:
        case kLine:
        case kDirectedPark:
        case kBlfSpeedDial:
        case kIntercom:
        case kDoNotDisturb:
        case kMobility:
        case kLcdState:
        case kSetPredial:
        case kRequestBlf:
        case kCallLogBlfCancel:
            return {code, decimal(rest)};
        case kKeyStar:
            return {kKeyDigit, '*'};
        case kKeyPound:
            return {kKeyDigit, '#'};
        case kDigit:
            return {code, static_cast<unsigned char>(*rest)};
        case kStar:
            return {kDigit, '*'};
        case kPound:
            return {kDigit, '#'};
        default:
            if (code >= kKey0 && code <= kKey9) return {kKeyDigit, '0' + (code - kKey0)};
            return {code, softkey_instance};
    }
}

void copy_text(uint8_t *dst, const char *text) {
    memcpy(dst, text, strnlen(text, CP_EVENT_DATA_LEN));
}

// Words 1 to 20 (zero already) for the codes that carry data.
void fill_data(CallProcessingMessage &m, uint8_t code, const char *event, size_t len,
               const void *data) {
    switch (code) {
        case kEditDial:
        case kAutoDial:
            if (data) copy_text(m.body.data, static_cast<const char *>(data));
            return;
        case kSendUserData:
        case kUserDataResponse:
            if (data) memcpy(m.body.data, data, CP_EVENT_DATA_LEN);
            return;
        case kSoftkey:
            // The softkey's own name, which no row gives a code of its own.
            if (len > kSoftkeyPrefixLen) copy_text(m.body.data, event + kSoftkeyPrefixLen);
            return;
        default:
            return;
    }
}

}  // namespace

}  // namespace l4619::calls

using namespace l4619::calls;

extern "C" {

int SK_handleEvent(char *event, const void *data) noexcept {
    if (!event) return 0;
    size_t len = strlen(event);
    int softkey_instance = 0;
    if (strncmp(event, kSoftkeyPrefix, kSoftkeyPrefixLen) == 0)
        softkey_instance = take_softkey_instance(event, len);

    PrefixMatch match = find_gui_event(event);
    if (match.row < 0) {
        syslog(LOG_INFO, "GUI Unknown Event = %s\n", event);
        return 0;
    }
    uint8_t row_code = guiEventTable[match.row].code;
    Translated t = translate(row_code, event + match.length, softkey_instance);
    syslog(LOG_INFO, "GUI Event = %s\n", event);

    CallProcessingMessage m{};
    // Parameters go as their low 8 bits.
    m.word0 = gui_event_word0(t.code, static_cast<uint8_t>(t.parameter));
    fill_data(m, row_code, event, len, data);
    send_to_call_processing(m);
    return 1;
}

int SK_Notify_LCD_State_Change(int state) noexcept {
    char event[32];
    snprintf(event, sizeof event, "LCD_STATE%d", state);
    return SK_handleEvent(event, nullptr);
}

}  // extern "C"
