/* The audio server's request names and their codes. The audio client looks
 * every named request up here by exact name; the call-processing bridge
 * sends audio events by the same names. */
#ifndef LIB4619_CALLS_AUD_EVENT_TABLE_H
#define LIB4619_CALLS_AUD_EVENT_TABLE_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

typedef struct AudEventRow {
    const char *name; /* "" in the end row */
    uint8_t code;     /* 0 in the end row */
} AudEventRow;

static_assert(offsetof(AudEventRow, code) == sizeof(const char *), "AudEventRow.code");
static_assert(sizeof(AudEventRow) == 2 * sizeof(const char *), "AudEventRow");

enum { AUD_EVENT_ROWS = 107 };

/* AUD_EVENT_ROWS rows, then the end row. */
L4619_API extern const AudEventRow audEventTable[AUD_EVENT_ROWS + 1];

L4619_END_DECLS

#endif
