/* MIDlet suites among the phone services: each services entry of category 1
 * is a suite, with its download URL and, once installed, the suite id the
 * Java platform gave it. Suites are installed and removed by the handset's
 * installer script, run without a shell: a URL or id reaches it unchanged
 * as one argument. Entries are numbered from 0 up to the number in use. */
#ifndef LIB4619_JAVA_MIDLET_SUITES_H
#define LIB4619_JAVA_MIDLET_SUITES_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* The suite id of entry index (0 when its id text is not a number); -1 when
 * index is not an entry in use. */
L4619_API int getSuiteID(int index) L4619_NOEXCEPT;

/* Stores id (NULL: clears it) in entry index, at most 254 characters, and
 * writes the services settings back even when nothing else changed. 0, or -1
 * when index is not an entry in use or the settings could not be written. */
L4619_API int updateServiceID(int index, const char *id) L4619_NOEXCEPT;

/* Runs the installer with "-i", url and index: its wait status, or -1 when
 * it could not be run. */
L4619_API int installMidletService(int index, const char *url) L4619_NOEXCEPT;

/* Runs the installer with "-u" and id: its wait status, or -1 when it could
 * not be run; 0 without running anything for a NULL or empty id. */
L4619_API int UninstallMidletService(const char *id) L4619_NOEXCEPT;

/* Uninstalls every suite that has an id, in entry order, and clears the
 * ids, whatever the installer answered. 0 after the walk; -1 when the
 * services settings cannot be read. */
L4619_API int UnInstallAllMidletSuites(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
