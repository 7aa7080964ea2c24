/* The recent-user list "/etc/userlist": the user names entered at the WLAN
 * credentials prompt, most recent first, each at most once. One entry a line:
 * the caller's prefix and a user name, at most 63 characters in all, ended by
 * a newline; at most 16 entries. */
#ifndef LIB4619_CONFIG_USERLIST_H
#define LIB4619_CONFIG_USERLIST_H

#include "lib4619/common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    USER_LIST_MAX_ENTRIES = 16,
    USER_LIST_ENTRY_MAX = 63, /* characters of an entry, prefix included */
    /* What getUserList's out must hold: every entry and the NUL. */
    USER_LIST_TEXT_SIZE = USER_LIST_MAX_ENTRIES * USER_LIST_ENTRY_MAX + 1
};

/* The list as one text in out (USER_LIST_TEXT_SIZE bytes): the entries one
 * after the other, without their newlines, so only the prefixes they carry
 * part them. Returns the number of entries. Without a list, profile 0's user
 * name (as stored, not the prompted one) after prefix is the one entry, when
 * there is one and the two fit in an entry. Clears the prompted credentials
 * first, so the user is asked for them again. */
L4619_API int getUserList(char *out, const char *prefix) L4619_NOEXCEPT;

/* Records profile 0's user name (the prompted one when prompted credentials
 * are on) after prefix as the most recent entry: one already listed moves to
 * the front, the oldest of a full list falls out. 0 when profile 0 has no
 * user name or prefix and name do not fit in an entry (nothing written), else
 * 1, also when the file cannot be written (logged). */
L4619_API int setUserList(const char *prefix) L4619_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
