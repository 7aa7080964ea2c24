/* Tracing for the security-daemon client: the program name, the trace
 * switches, typed lines (one setTraceContext, then one traceMsg), plain trace
 * output and the hex dump. Every line goes to standard output, or to syslog
 * when the syslog switch is on.
 *
 * The layer keeps its state in static buffers without a lock: one thread at a
 * time. Every text is formatted with bounded calls; a message longer than the
 * 256-byte message buffer or a line longer than the 512-byte line buffer is
 * cut, never overrun. */
#ifndef FETCHD_SECD_COMMON_SEC_TRACE_H
#define FETCHD_SECD_COMMON_SEC_TRACE_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Trace types of the typed lines. Any other type prints as "<TYPE ?!>" at
 * LOG_NOTICE. */
enum SecTraceType {
    TRACE_NONE = 0, /* the next typed line is suppressed */
    TRACE_GENR = 1, /* always printed, LOG_NOTICE */
    TRACE_VERB = 2, /* verbose switch on, LOG_DEBUG */
    TRACE_INFO = 3, /* info switch on, LOG_INFO */
    TRACE_DBUG = 4, /* debug switch on, LOG_DEBUG */
    TRACE_SYSL = 5, /* always printed, LOG_NOTICE */
    TRACE_WARN = 6, /* always printed, LOG_WARNING */
    TRACE_EROR = 7  /* always printed, LOG_ERR */
};

enum { SEC_PROG_NAME_SIZE = 64, SEC_TRACE_MSG_SIZE = 256, SEC_TRACE_LINE_SIZE = 512 };

/* A missing name changes nothing; else at most 63 characters are kept. A
 * typed line printed while the name is empty names the process "pid_%d". */
void setProgName(const char *name) L4619_NOEXCEPT;
const char *getProgName(void) L4619_NOEXCEPT;

/* These switches are on exactly when the argument is 1. */
void setTraceDebug(int on) L4619_NOEXCEPT;
void setTraceVerbose(int on) L4619_NOEXCEPT;
void setTraceSyslog(int on) L4619_NOEXCEPT;
/* These are on when the argument is above 0. */
void setTraceLongFormat(int on) L4619_NOEXCEPT;
void setTraceInfo(int on) L4619_NOEXCEPT;
/* 0 or 1. */
int getTraceDebug(void) L4619_NOEXCEPT;
int getTraceVerbose(void) L4619_NOEXCEPT;
int getTraceInfo(void) L4619_NOEXCEPT;

/* Keeps the type, source file text, line and function name for the next
 * typed line, or suppresses that line when its type's switch is off. */
void setTraceContext(int type, const char *file, int line, const char *function) L4619_NOEXCEPT;

/* Prints one typed line with the kept context: "P:T:N: M" and its other
 * forms, by the long-format and syslog switches. Nothing when format is
 * missing or the line is suppressed. */
void traceMsg(const char *format, ...) L4619_NOEXCEPT __attribute__((format(printf, 1, 2)));

/* Plain output: the formatted text, to syslog at LOG_NOTICE with the syslog
 * switch on, else to standard output (flushed). traceOutNamed puts the
 * program name and a colon before the text on standard output. */
void traceOut(const char *format, ...) L4619_NOEXCEPT __attribute__((format(printf, 1, 2)));
void traceOutNamed(const char *format, ...) L4619_NOEXCEPT __attribute__((format(printf, 1, 2)));

/* Prints length bytes, 16 to a line, through traceOut:
 * " * 0A 0B ...   [..]". Nothing for a length of 0 or less. */
void hexDump(const void *bytes, int length) L4619_NOEXCEPT;

L4619_END_DECLS

/* The source file text that typed lines of the including file name; a file
 * defines its own before including this header. */
#ifndef SEC_TRACE_FILE
#define SEC_TRACE_FILE __FILE__
#endif

/* One typed line from here: SEC_TRACE(TRACE_EROR, "invalid sock %d", fd).
 * A macro, because the line and the function are the caller's. */
#define SEC_TRACE(type, ...) \
    (setTraceContext((type), SEC_TRACE_FILE, __LINE__, __func__), traceMsg(__VA_ARGS__))

#endif
