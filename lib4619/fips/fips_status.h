/* The FIPS mode and the known-answer self-test result: one byte each, shared
 * between the handset's processes in two small System V segments that the
 * first writer creates. Writable by their owner only; every process may read
 * them. */
#ifndef LIB4619_FIPS_FIPS_STATUS_H
#define LIB4619_FIPS_FIPS_STATUS_H

#include "lib4619/common/api.h"

/* The values as read. */
#define FIPS_MODE_ON 7
#define FIPS_MODE_OFF 1
#define FIPS_TEST_PASSED 2
#define FIPS_TEST_NOT_PASSED 5

L4619_BEGIN_DECLS

/* FIPS_MODE_ON when the stored byte is 7, else FIPS_MODE_OFF (also when no
 * process has written it yet, which is logged). */
L4619_API int getFIPSModeStatus(void) L4619_NOEXCEPT;
/* Stores the low byte of status; a failure is logged. */
L4619_API void setFIPSModeStatus(int status) L4619_NOEXCEPT;
/* FIPS_TEST_PASSED when the stored byte is 2, else FIPS_TEST_NOT_PASSED; 0
 * (logged) when no process has written a result yet. */
L4619_API int getFIPSTestStatus(void) L4619_NOEXCEPT;
L4619_API void setFIPSTestStatus(int status) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
