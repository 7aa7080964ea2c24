/* The personal directory's exchange files: the XML file of vCard-like
 * elements and the comma-separated file that the handset's processes export
 * for the outside world and import from it, and the XML text escapes.
 *
 * An export always goes to "/var/log/perdir_xml.txt" (XML) or
 * "/var/log/perdir_rec.csv" (comma-separated), replaced whole, with every
 * contact in first-name order. An import reads any file: comma-separated
 * when its name ends in ".csv" (letter case ignored), XML otherwise. What a
 * file holds that cannot be read is logged; the contacts it holds are
 * imported all the same. Each call holds the directory's lock from start to
 * end. */
#ifndef LIB4619_DIRECTORY_DIRECTORY_IO_H
#define LIB4619_DIRECTORY_DIRECTORY_IO_H

#include "lib4619/common/api.h"
#include "lib4619/directory/directory_block.h"

/* Export types. */
enum { PERDIR_EXPORT_XML = 1, PERDIR_EXPORT_CSV = 2 };
/* Import modes: 1 deletes every contact first; 2 replaces the contact with
 * the same uid (a new contact, with a new item id); any other value merges
 * into it. */
enum { PERDIR_IMPORT_REPLACE_ALL = 1, PERDIR_IMPORT_REPLACE = 2, PERDIR_IMPORT_MERGE = 3 };
/* nameMatch 2: a contact read whose names are those of a stored contact
 * (first and last names, else nickname, else company, letter case ignored)
 * counts as that contact, whatever its uid. Any other value goes by uid. */
enum { PERDIR_IMPORT_NAME_MATCH = 2 };
/* The caller's buffer for the path of an export. */
enum { PERDIR_EXPORT_PATH_SIZE = 24 };

L4619_BEGIN_DECLS

/* Imports the file at path: the number of contacts added or merged. 0 for a
 * NULL or empty path, a file that cannot be read, or a block that cannot be
 * locked; nothing is deleted then, whatever the mode. Mode 1 with a file
 * that holds no contact leaves an empty directory. */
L4619_API int perdir_import_from_file(const char *path, int mode, int nameMatch) L4619_NOEXCEPT;
/* Merges "/var/log/perdir_xml.txt" (mode 3, by uid). */
L4619_API int perdir_import(void) L4619_NOEXCEPT;
/* Exports as type 1 (XML) or 2 (comma-separated); path (when not NULL,
 * PERDIR_EXPORT_PATH_SIZE bytes) gets the path of the file written, or an
 * empty text when nothing was written (another type, no block, a file that
 * cannot be written). */
L4619_API void perdir_export_to_file(char *path, int type) L4619_NOEXCEPT;
/* Exports the XML file. */
L4619_API void perdir_export(void) L4619_NOEXCEPT;
/* Adds one imported record to the block base, whose lock the caller holds:
 * with mode 2 it replaces the contact of the same uid, else it is merged
 * into it; then its speed-dial numbers are bound. rec is repaired to valid
 * UTF-8 in place. The item id of the contact added or merged, 0 when
 * refused (no name, 200 contacts, a block never set up). */
L4619_API uint32_t perdir_import_new_rec(DirectoryBlock *base, PerdirRecord *rec,
                                         int mode) L4619_NOEXCEPT;
/* Sets every contact's display phone to its default phone. Negative when the
 * block cannot be locked, else the result of releasing it (0 or -1). */
L4619_API int perdir_initDisplayPhoneNumbers(void) L4619_NOEXCEPT;

/* XML texts. Each returns the length of the text in dst; NULL texts count
 * as empty. */
/* dst (size + 1 bytes) gets src with & " < > as entities, at most size
 * characters; an entity that does not fit is left out. src is not changed. */
L4619_API int perdir_strcpy_to_xml_str(char *dst, char *src, int size) L4619_NOEXCEPT;
/* The same appended to the text in dst, a buffer of size bytes. */
L4619_API int perdir_strcat_to_xml_str(char *dst, char *src, int size) L4619_NOEXCEPT;
/* dst (size bytes) gets src with & " < > as entities and every byte below
 * 0x20 or above 0x7F as a decimal character reference ("&#195;"), at most
 * size - 1 characters; a piece that does not fit is left out. */
L4619_API int perdir_strcpy_to_xml_text_format(char *dst, const char *src, int size) L4619_NOEXCEPT;
/* dst (size + 1 bytes) gets src with entities and character references
 * decoded, at most size characters. A reference that names no character is
 * dropped; a '&' with no ';' after it is kept as it stands. src is not
 * changed. */
L4619_API int perdir_strcpy_from_xml_str(char *dst, char *src, int size) L4619_NOEXCEPT;
/* The same appended to the text in dst, a buffer of size bytes. */
L4619_API int perdir_strcat_from_xml_str(char *dst, char *src, int size) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
