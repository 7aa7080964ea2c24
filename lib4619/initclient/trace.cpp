#include "lib4619/initclient/trace.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

namespace l4619::initclient {

void Trace(int level, const char *format, ...) noexcept {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // The text is data by now: a name with a percent sign stays as it is.
    syslog(level, "%s", text);
}

}  // namespace l4619::initclient
