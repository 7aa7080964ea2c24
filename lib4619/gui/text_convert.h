/* Text conversion for the display, which works in UTF-8: the character set
 * of the user's language (the GUI block's language byte) to UTF-8, one UTF-8
 * sequence decoded, phrase escapes in names resolved through the phrase
 * dictionary, and numbers and names shortened with "..".
 *
 * Languages and their character sets: 0 Latin-1 (by rule, no table),
 * 1 Shift-JIS, 2 ISO 8859-2, 3 Windows-1251, 4 Windows-1253, 5 GB2312,
 * 6 Big5, 7 KS C 5601; 1, 5, 6 and 7 are double-byte. A process loads the
 * table of its language with GUI_InitEncodingTbl before it converts, and
 * again when the language changes. */
#ifndef LIB4619_GUI_TEXT_CONVERT_H
#define LIB4619_GUI_TEXT_CONVERT_H

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Replaces the process's table by that of language (low 8 bits): 1 loaded,
 * or the language needs none; 0 (logged) when the file cannot be opened or
 * no memory was left, and the process then has no table. */
L4619_API int GUI_InitEncodingTbl(unsigned language) L4619_NOEXCEPT;

/* Writes the UTF-8 form of one character of language's set (a single-byte
 * code, or a double-byte code as lead * 256 + trail) and a NUL to dst, which
 * holds 4 bytes; returns the address of the NUL (dst when the code gives
 * nothing). */
L4619_API char *ConvertChar2UTF8(unsigned language, unsigned code, char *dst) L4619_NOEXCEPT;

/* Converts src, in the current language's set, to UTF-8 in dst (dstSize
 * bytes), ending at a character boundary when full; always terminated.
 * Returns dst. */
L4619_API char *ConvertString2UTF8(const char *src, char *dst, unsigned dstSize) L4619_NOEXCEPT;

/* Decodes the UTF-8 sequence at p into *codePoint; returns its length (1 to
 * 3). A byte that starts no sequence, or a sequence cut short by the text's
 * NUL, stands alone as its own value, length 1. Continuation bytes are not
 * checked further. */
L4619_API int GUI_decodeUTF8(int *codePoint, const char *p) L4619_NOEXCEPT;

/* Rewrites name in place as UTF-8 with its phrase escapes (0x1E n: phrase n;
 * 0x80 n: phrase 100 + n; n from 0 to 99) resolved, in at most limit bytes
 * plus the NUL. name holds limit + 1 bytes; limit is at most 255 (a larger
 * one counts as 255). isUtf8 non-zero: the other bytes from 0x81 up are
 * UTF-8 already; zero: they are in the current language's set. Returns name. */
L4619_API char *resolveMultiLangName(int isUtf8, char *name, int limit) L4619_NOEXCEPT;

/* number itself when it has at most maxLen characters, else dst holding ".."
 * and number's last maxLen characters (dst holds maxLen + 3 bytes). */
L4619_API const char *truncatephonenumber(const char *number, char *dst,
                                          unsigned maxLen) L4619_NOEXCEPT;

/* Shortens a UTF-8 name in place to at most maxLen bytes, ending in ".."
 * when cut, never inside a sequence. A maxLen below 2 leaves no room for
 * "..": a name longer than that becomes empty. */
L4619_API void truncatenameinfo(char *name, int maxLen) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
