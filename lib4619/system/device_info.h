/* Facts about the device: the running firmware load and its history, the
 * boot loader, the product identifier and memory figures from the kernel. */
#ifndef LIB4619_SYSTEM_DEVICE_INFO_H
#define LIB4619_SYSTEM_DEVICE_INFO_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* The product identifier, "HX-4619W" until getProductID replaces it with
 * the manufacturing record's (at most 11 characters). */
L4619_API extern char gTheProductID[12];

/* The name of the running load from the load history ("/etc/loads.hist",
 * else "/sysroot/etc/loads.hist"): the text between the first "[" and "]"
 * of the first line that has them in that order; with all non-zero, each
 * later line up to the first empty one follows, after a newline. "unknown"
 * when neither file can be opened; an empty text when no line holds a name.
 * Written into buf, never more than size bytes with the NUL. The number of
 * characters written; -1 for a NULL buf or a size below 1. */
L4619_API int getCurrentLoadInfo(char *buf, int size, int all) L4619_NOEXCEPT;

/* The boot loader's name, the text of at most 31 characters beginning "BL"
 * at offset 992 of "/dev/mtdblock/0", into buf (at most size bytes with the
 * NUL): 0; when the flash holds no such name (or cannot be read) the
 * default "BL-R385-00060501.SBN" is written instead and the result is -1. */
L4619_API int getBootLoaderInfo(char *buf, int size) L4619_NOEXCEPT;

/* *out points to gTheProductID, which is the manufacturing record's
 * identifier when the record can be read (0), else "HX-4619W" (-1). */
L4619_API int getProductID(char **out) L4619_NOEXCEPT;

/* Total, used and free memory in bytes from "/proc/meminfo" in the handset
 * kernel's layout (a first line of titles, then "Mem:" and six byte
 * figures): 0. -1 when the file cannot be opened, or when its second line is
 * not a label and six figures (as in a later kernel's layout); the figures
 * are then left untouched. */
L4619_API int getSystemMemory(unsigned *total, unsigned *used, unsigned *freeMem) L4619_NOEXCEPT;

/* The size and resident figures (in pages) of process pid from its statm
 * entry, logged with name: 0. Both are 0 and the result -1 when the entry
 * cannot be opened or read. */
L4619_API int getMemUsageByPid(const char *name, unsigned pid, unsigned *size,
                               unsigned *resident) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
