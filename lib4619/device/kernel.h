/* The handset kernel's entries: boot-loader cookies, the flash lock and the
 * operating mode read from the root-device link. */
#ifndef LIB4619_DEVICE_KERNEL_H
#define LIB4619_DEVICE_KERNEL_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

/* The flash region that ProtectMtd locks or unlocks. */
typedef struct MtdRegion {
    uint32_t start;  /* byte offset into the flash */
    uint32_t length; /* bytes */
} MtdRegion;

#define KLOX_MTD_MEMLOCK 0x40084d05u
#define KLOX_MTD_MEMUNLOCK 0x40084d06u

L4619_BEGIN_DECLS

/* Writes the cookie "name value" (no NUL) to the boot loader. Only the names
 * "bl_action" and "klox_retry_count" are accepted. 0, or -1 (name refused,
 * entry not opened, not all bytes written). */
L4619_API int SetCookie(const char *name, int value) L4619_NOEXCEPT;

/* Locks (lock non-zero) or unlocks the MtdRegion at region: the request's
 * result, or -1 when the entry cannot be opened. */
L4619_API int ProtectMtd(const void *region, int lock) L4619_NOEXCEPT;

/* 0 or 1 from the "/dev/root" link ("mtdblock/6", "mtdblock/4"), else 2 or 3
 * from OS_SIM ("KLOX", "KLOXR"), else -1 (also when /dev/root is no link). */
L4619_API int GetCurrentOsMode(void) L4619_NOEXCEPT;

L4619_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(MtdRegion) == 8);
static_assert(offsetof(MtdRegion, start) == 0);
static_assert(offsetof(MtdRegion, length) == 4);
#endif

#endif
