/* The small file readers and the writer that the library's parts share. The
 * readers hand out a whole file in a new buffer (T_malloc, or malloc for the
 * text; release it with T_free or free, clearing key material first); on a
 * failure nothing is handed out and every failure is logged. Results: 0;
 * 0x707 a NULL argument; 0x746 the file cannot be opened, positioned,
 * measured or read whole (or an encrypted file not decrypted); 0x700 no
 * memory. */
#ifndef LIBCERTSTORE_BER_FILES_H
#define LIBCERTSTORE_BER_FILES_H

#include "libcertstore/kit_types.h"

CERTSTORE_BEGIN_DECLS

/* The whole plain file in a new item. */
CERTSTORE_API int getBERdataFromFile(ITEM *out, const char *path) CERTSTORE_NOEXCEPT;
/* The same, as a buffer and its length. */
CERTSTORE_API int getBERdataBufferFromFile(const char *path, unsigned char **data,
                                           unsigned int *len) CERTSTORE_NOEXCEPT;
/* An encrypted file's data (its N bytes) in a new item. */
CERTSTORE_API int getBERdataFromEncryptFile(ITEM *out, const char *path) CERTSTORE_NOEXCEPT;
/* The whole file and a terminating NUL in a new malloc'd buffer; no length
 * is handed out (the file itself may hold NULs). */
CERTSTORE_API int getdataFromFile(const char *path, char **text) CERTSTORE_NOEXCEPT;
/* Creates or replaces path with the header's characters (when not NULL),
 * the len data bytes and the footer's characters (when not NULL), nothing
 * between them: 0, or 1 when the file cannot be created or written (the old
 * file is then as it was). */
CERTSTORE_API int saveToFile(const unsigned char *data, unsigned int len, const char *header,
                             const char *footer, const char *path) CERTSTORE_NOEXCEPT;

CERTSTORE_END_DECLS

#endif
