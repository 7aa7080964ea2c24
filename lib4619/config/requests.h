/* Requests to the configuration manager that wait for its answer: importing
 * and exporting the configuration, and the factory, network and user resets.
 * Each returns 1 when the configuration manager answered success, 0 when it
 * answered failure or could not be reached. */
#ifndef LIB4619_CONFIG_REQUESTS_H
#define LIB4619_CONFIG_REQUESTS_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* path and text each go with at most 127 characters; the callers' strings
 * are not changed. NULL counts as an empty text. */
L4619_API int importPhoneConfig(const char *path, const char *text) L4619_NOEXCEPT;
L4619_API int exportPhoneConfig(const char *path, const char *text) L4619_NOEXCEPT;
L4619_API int importXMLPhoneConfig(const char *path) L4619_NOEXCEPT;
L4619_API int exportXMLPhoneConfig(const char *path) L4619_NOEXCEPT;

/* Uninstalls every MIDlet suite first, then asks for the factory defaults. */
L4619_API int setFactoryDefaults(void) L4619_NOEXCEPT;
L4619_API int setNetworkConfigDefaults(void) L4619_NOEXCEPT;
L4619_API int setUserConfigDefaults(void) L4619_NOEXCEPT;

/* The FIPS mode byte of the security settings; 0 when they cannot be read. */
L4619_API int getFipsMode(void) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
