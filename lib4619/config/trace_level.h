/* Per-process trace level: a process that links the library calls
 * syslog_init once with its module number (its index in the process-name
 * table); its syslog mask then admits every priority up to that module's
 * level in the syslog settings, and follows every change of them. */
#ifndef LIB4619_CONFIG_TRACE_LEVEL_H
#define LIB4619_CONFIG_TRACE_LEVEL_H

#include "lib4619/common/api.h"
#include "lib4619/events/events.h"

L4619_BEGIN_DECLS

/* The module whose level this process applies; -1 until syslog_init. */
L4619_API extern int thisSyslogModule;

/* Applies module's level once, then subscribes to class-64 events so that
 * every change of the syslog settings (code 7) applies it again. Returns
 * subscribeToEventManager's result: on failure the level was applied once
 * and will not follow later changes. A process that already subscribed with
 * a callback of its own only widens its mask, and its callback must then
 * handle code 7 itself. */
L4619_API int syslog_init(int module) L4619_NOEXCEPT;

/* The subscription callback: a class-64 event with code 7 re-applies the
 * level, other class-64 codes are ignored, any other class is logged as
 * unknown. Always 0. */
L4619_API int handleSyslogChangeEvent(EvMgrEvent *event) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
