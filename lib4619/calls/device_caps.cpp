// The device-capabilities answer that XML applications ask for with
// "<getDeviceCaps/>": the handset's display and browser, with the language
// and character set of the UI settings.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "lib4619/calls/call_processing.h"
#include "lib4619/config/store.h"

namespace {

constexpr char kRequest[] = "<getDeviceCaps/>";

// A fixed field of the settings record up to its NUL or its end: the store
// may hold one without a NUL, which must not run on into the next field.
template <size_t N>
int field_len(const char (&field)[N]) {
    return static_cast<int>(strnlen(field, N));
}

}  // namespace

extern "C" {

int SIG3GUI_GetDeviceCaps(char *buf) noexcept {
    if (!buf) return -1;
    UiSettings ui;
    const char *language = "en", *charset = "iso-8859-1";
    int language_len = static_cast<int>(strlen(language)),
        charset_len = static_cast<int>(strlen(charset));
    if (getUISettings(&ui) == 1) {
        language = ui.langCode;
        language_len = field_len(ui.langCode);
        charset = ui.userLocaleCharset;
        charset_len = field_len(ui.userLocaleCharset);
    }
    return snprintf(buf, SIG3GUI_DEVICE_CAPS_LEN,
                    "<getDeviceCapsResponse><physical><modelNumber>HX-4619W</modelNumber>"
                    "<display width=\"176\" height=\"220\" bitDepth=\"16\" isColor=\"true\"/>"
                    "</physical><services sdkVersion=\"8.0.1\"><browser>"
                    "<accept>x-VeltoIPPhone/*,text/*,image/png,*/*</accept>"
                    "<acceptLanguage>%.*s</acceptLanguage>"
                    "<acceptCharset>utf-8,%.*s;q=0.8</acceptCharset>"
                    "</browser></services></getDeviceCapsResponse>",
                    language_len, language, charset_len, charset);
}

int SIG3GUI_IsGetDeviceCaps(const char *text) noexcept {
    if (!text) return 0;
    while (isspace(static_cast<unsigned char>(*text))) ++text;
    return strncmp(text, kRequest, sizeof kRequest - 1) == 0 ? 1 : 0;
}

}  // extern "C"
