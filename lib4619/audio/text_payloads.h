// The text payloads of the requests that do not go through audEventTable.
#pragma once

namespace l4619::audio {

// The text, its NUL and one zero byte, on the request queue: the send result,
// -1 without a text.
int send_text(int event, const char *text);

// One byte, the text, its NUL and one zero byte, on the request queue. The
// audio server takes these in 40 bytes, so a text of more than
// AUD_TONE_NAME_MAX characters is refused (logged with the caller's name).
int send_byte_and_text(const char *caller, int event, int byte, const char *text);

// Whether send_byte_and_text would take the text.
bool tone_name_fits(const char *caller, const char *text);

}  // namespace l4619::audio
