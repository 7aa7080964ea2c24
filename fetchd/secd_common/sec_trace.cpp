/*
 * Formats trace text into one static state and writes it to syslog or standard output. A typed
 * line takes two calls: setTraceContext keeps the type and place, or marks the line suppressed,
 * and traceMsg then formats the message, wraps it in the kept context and sends it. traceOut,
 * traceOutNamed and hexDump pass by the context and the type switches; only the syslog switch
 * steers them. Both ways share one line buffer, so each output overwrites the one before.
 */
#include "fetchd/secd_common/sec_trace.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Static storage starts this zeroed: every switch is off, the name is empty and the type is
// TRACE_NONE, so a traceMsg before any setTraceContext prints nothing.
struct TraceState {
    char progName[SEC_PROG_NAME_SIZE];
    bool longFormat, debug, verbose, info, toSyslog;
    // Context of the next typed line; type 0 suppresses it.
    int type;
    // This pointer and function are kept, not copied, so their texts must outlive the traceMsg
    // that follows. SEC_TRACE passes __func__ and normally a literal, which do.
    const char *file;
    int line;
    const char *function;
    // Shared by every caller, as on the handset: the message of a typed line
    // and the line itself (also traceOut's text).
    char message[SEC_TRACE_MSG_SIZE];
    char text[SEC_TRACE_LINE_SIZE];
};

TraceState state;

struct TypeInfo {
    const char *prefix;
    int level;
};

// The level matters for syslog only; standard output shows at most the prefix.
TypeInfo type_info(int type) {
    switch (type) {
        case TRACE_GENR:
            return {"GENR", LOG_NOTICE};
        case TRACE_VERB:
            return {"VERB", LOG_DEBUG};
        case TRACE_INFO:
            return {"INFO", LOG_INFO};
        case TRACE_DBUG:
            return {"DBUG", LOG_DEBUG};
        case TRACE_SYSL:
            return {"SYSL", LOG_NOTICE};
        case TRACE_WARN:
            return {"WARN", LOG_WARNING};
        case TRACE_EROR:
            return {"EROR", LOG_ERR};
        default:
            return {"<TYPE ?!>", LOG_NOTICE};
    }
}

// Only these three types have a switch. Any other type passes, even an unknown one.
bool switched_off(int type) {
    return (type == TRACE_VERB && !state.verbose) || (type == TRACE_INFO && !state.info) ||
           (type == TRACE_DBUG && !state.debug);
}

// A null pointer for %s is undefined behaviour, so a missing file or function prints as nothing.
const char *or_empty(const char *text) {
    return text ? text : "";
}

// A typed line always ends its line: one cut at the buffer's end keeps its
// newline, so the next line does not run on after it.
void keep_newline(int wanted) {
    // snprintf returns the length it wanted, without the terminator. For 512 only 511 characters
    // fit and the newline is lost, so index 510 becomes the newline and 511 the terminator.
    if (wanted >= static_cast<int>(sizeof state.text)) {
        state.text[sizeof state.text - 2] = '\n';
        state.text[sizeof state.text - 1] = '\0';
    }
}

void build_typed_line() {
    const char *t = type_info(state.type).prefix;
    const char *f = or_empty(state.file);
    const char *n = or_empty(state.function);
    const char *p = state.progName;
    const char *m = state.message;
    // The short forms name the type for these two only: "prog:EROR:fn: text", but "prog:fn: text"
    // for a TRACE_INFO line. The long forms name it for every type.
    bool loud = state.type == TRACE_WARN || state.type == TRACE_EROR;
    char *out = state.text;
    size_t size = sizeof state.text;
    int wanted;
    if (state.longFormat && state.toSyslog)
        wanted = snprintf(out, size, "%s:%s[%d]:%s: %s\n", t, f, state.line, n, m);
    else if (state.longFormat)
        wanted = snprintf(out, size, "%s:%s:%s[%d]:%s: %s\n", p, t, f, state.line, n, m);
    else if (state.toSyslog && loud)
        wanted = snprintf(out, size, "%s:%s: %s\n", t, n, m);
    else if (state.toSyslog)
        wanted = snprintf(out, size, "%s: %s\n", n, m);
    else if (loud)
        wanted = snprintf(out, size, "%s:%s:%s: %s\n", p, t, n, m);
    else
        wanted = snprintf(out, size, "%s:%s: %s\n", p, n, m);
    keep_newline(wanted);
}

void print_stdout(const char *text) {
    fputs(text, stdout);
    fflush(stdout);
}

// traceOut's and traceOutNamed's text: syslog gets it as it is, standard
// output after the program name when named.
__attribute__((format(printf, 2, 0))) void put_text(bool named, const char *format, va_list ap) {
    // The caller starts and ends ap. No argument may point into state.text, which is being written
    // here. Text beyond 511 characters is dropped, and no newline is added.
    vsnprintf(state.text, sizeof state.text, format, ap);
    if (state.toSyslog) {
        // The text goes in as an argument, because a percent sign in it would otherwise be read as
        // a conversion.
        syslog(LOG_NOTICE, "%s", state.text);
    } else if (named) {
        printf("%s:%s", state.progName, state.text);
        fflush(stdout);
    } else {
        print_stdout(state.text);
    }
}

}  // namespace

extern "C" {

void setProgName(const char *name) noexcept {
    if (!name) return;
    snprintf(state.progName, sizeof state.progName, "%s", name);
}

// The pointer leads to the live buffer, so a later setProgName changes the text behind it.
const char *getProgName(void) noexcept {
    return state.progName;
}

void setTraceDebug(int on) noexcept {
    state.debug = on == 1;
}
void setTraceVerbose(int on) noexcept {
    state.verbose = on == 1;
}
void setTraceSyslog(int on) noexcept {
    state.toSyslog = on == 1;
}
void setTraceLongFormat(int on) noexcept {
    state.longFormat = on > 0;
}
void setTraceInfo(int on) noexcept {
    state.info = on > 0;
}
int getTraceDebug(void) noexcept {
    return state.debug;
}
int getTraceVerbose(void) noexcept {
    return state.verbose;
}
int getTraceInfo(void) noexcept {
    return state.info;
}

void setTraceContext(int type, const char *file, int line, const char *function) noexcept {
    // The switch is tested here and not in traceMsg, so changing it between the two calls does not
    // affect the pending line.
    if (switched_off(type)) {
        state.type = TRACE_NONE;
        return;
    }
    state.type = type;
    state.file = file;
    state.line = line;
    state.function = function;
}

void traceMsg(const char *format, ...) noexcept {
    // The type is not reset after printing: a second traceMsg without a new context prints again
    // with the same place.
    if (!format || state.type == TRACE_NONE) return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(state.message, sizeof state.message, format, ap);
    va_end(ap);
    // The made-up name is stored, so getProgName returns it from now on, until setProgName
    // replaces it.
    if (state.progName[0] == '\0')
        snprintf(state.progName, sizeof state.progName, "pid_%d", static_cast<int>(getpid()));
    build_typed_line();
    if (state.toSyslog)
        syslog(type_info(state.type).level, "%s", state.text);
    else
        print_stdout(state.text);
}

void traceOut(const char *format, ...) noexcept {
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    put_text(false, format, ap);
    va_end(ap);
}

void traceOutNamed(const char *format, ...) noexcept {
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    put_text(true, format, ap);
    va_end(ap);
}

void hexDump(const void *bytes, int length) noexcept {
    if (!bytes || length <= 0) return;
    constexpr int kPerLine = 16;
    const auto *b = static_cast<const unsigned char *>(bytes);
    for (int at = 0; at < length; at += kPerLine) {
        int n = length - at < kPerLine ? length - at : kPerLine;
        // " * XX" and 15 times " XX", the brackets and 16 characters: 72 bytes.
        char line[80];
        size_t used = 0;
        auto put = [&](const char *text) {
            // There is no bounds check here; the row's fixed maximum of 72 bytes is what keeps it
            // inside line.
            size_t len = strlen(text);
            memcpy(line + used, text, len);
            used += len;
        };
        char hex[8];
        for (int i = 0; i < n; ++i) {
            snprintf(hex, sizeof hex, i == 0 ? " * %02X" : " %02X", b[at + i]);
            put(hex);
        }
        // Padding keeps the bracket in one column. With length 20 the second row has 4 bytes: 14
        // characters of hex and 12 times 3 spaces make the same 50 as a full row.
        for (int i = n; i < kPerLine; ++i) put("   ");
        put("  [");
        for (int i = 0; i < n; ++i) {
            unsigned char c = b[at + i];
            line[used++] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.';
        }
        put("]\n");
        line[used] = '\0';
        traceOut("%s", line);
    }
}

}  // extern "C"
