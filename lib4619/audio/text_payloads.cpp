#include "lib4619/audio/text_payloads.h"

#include <syslog.h>

#include <cstring>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"

namespace l4619::audio {

namespace {

// Room for the longest payload the transport sends and one byte more, so a
// text that is too long still reaches it as too long and is cut there.
constexpr size_t kRoom = AUD_MSG_MAX_PAYLOAD + 1;

}  // namespace

int send_text(int event, const char *text) {
    if (!text) return -1;
    unsigned char payload[kRoom] = {};
    size_t length = strnlen(text, kRoom);
    memcpy(payload, text, length);
    // The NUL and the zero byte after it come from the zeroed buffer.
    size_t size = length + 2 > kRoom ? kRoom : length + 2;
    return sendAudioEventMsgQueue(event, static_cast<int>(size), payload);
}

bool tone_name_fits(const char *caller, const char *text) {
    if (!text) {
        syslog(LOG_ERR, "%s: no file name\n", caller);
        return false;
    }
    size_t length = strnlen(text, AUD_TONE_NAME_MAX + 1);
    if (length <= AUD_TONE_NAME_MAX) return true;
    syslog(LOG_ERR, "%s: file name longer than %d characters refused\n", caller, AUD_TONE_NAME_MAX);
    return false;
}

int send_byte_and_text(const char *caller, int event, int byte, const char *text) {
    if (!tone_name_fits(caller, text)) return -1;
    unsigned char payload[1 + AUD_TONE_NAME_MAX + 2] = {};
    size_t length = strlen(text);
    payload[0] = static_cast<unsigned char>(byte);
    memcpy(payload + 1, text, length);
    return sendAudioEventMsgQueue(event, static_cast<int>(length + 3), payload);
}

}  // namespace l4619::audio
