/* The personal directory and the speed dials, as every handset process uses
 * them.
 *
 * A contact is named by its 32-bit item id (never 0). Operations return the
 * item id or 1 on success and 0 when nothing was done, also when the block
 * cannot be locked or was never set up. Records cross by value: dst and rec
 * are caller buffers of one PerdirRecord. Each operation holds the block's
 * lock from its start to its end; the callbacks run inside the operation with
 * the lock held, so they must not call any directory operation, and the
 * records they get are copies valid only during the call.
 *
 * The process that owns the directory creates the block with
 * gDir_initVarStruct(1), which also starts the task that loads the record
 * file "/etc/perdir_list.rec" and writes changes back while no call is
 * active. */
#ifndef LIB4619_DIRECTORY_DIRECTORY_H
#define LIB4619_DIRECTORY_DIRECTORY_H

#include "lib4619/common/api.h"
#include "lib4619/directory/directory_block.h"

/* Search modes of perdir_search_multi_fields. */
enum { PERDIR_SEARCH_TEXT = 0, PERDIR_SEARCH_KEYPAD = 1 };

/* Called for each contact of a name search: its position in the order.
 * Non-zero goes on, 0 stops. */
typedef int (*PerdirNameSearchFn)(const PerdirRecord *key, int position,
                                  const PerdirRecord *contact, void *user1, void *user2);
/* Called for each match of a multi-field search at match index start or
 * more, with the matched lengths of the four name fields. Non-zero goes on,
 * 0 stops. */
typedef int (*PerdirMatchFn)(const char *query, int matchIndex, const PerdirRecord *contact,
                             int firstLen, int lastLen, int nickLen, int companyLen, void *user1,
                             void *user2);
/* Called for each speed dial 1 to 99: its entry and contact, NULL for both
 * when the number is not bound to a contact. Speed dial 1 is bound to no
 * contact: it gets its entry and an empty record. The result is ignored. */
typedef int (*SpddialWalkFn)(int number, const SpeedDialSlot *entry, const PerdirRecord *contact,
                             void *user1, void *user2);

L4619_BEGIN_DECLS

/* The names of the phone indexes: "work", "home", "cell", "other". */
L4619_API extern const char PERDIR_PHONE_TYPE_STR[PERDIR_PHONES][16];

/* --- the block ------------------------------------------------------------ */

/* Creates the block, replacing a stale one: 1 created, 0 not. With a
 * non-zero initialise the indexes are set up and the record file task
 * "PerDirSyncData" starts (once per process); with 0 the block stays all
 * zero and every operation refuses it until gDir_delete_all. */
L4619_API int gDir_initVarStruct(int initialise) L4619_NOEXCEPT;
/* Sets the keypad chart from the twelve key texts ("0".."9", "*", "#" in
 * this order; NULL for a key with no characters): every byte of key i is
 * typed with that key. Empties the search cache. Negative when the block
 * cannot be locked, else the result of releasing it (0 or -1). */
L4619_API int gDir_update_keypad_chart(const char *keys[12]) L4619_NOEXCEPT;
/* Removes every contact and speed dial (speed dial 1 included) and empties
 * the record file; results as gDir_update_keypad_chart. */
L4619_API int gDir_delete_all(void) L4619_NOEXCEPT;
/* Writes every contact waiting to be written now, whatever the call state;
 * results as gDir_update_keypad_chart. During the first load it finishes
 * the load first (or waits for the process loading it). */
L4619_API int perdir_flush_to_flash(void) L4619_NOEXCEPT;
/* The sync state (GDIR_SYNC_*), 0 when the block cannot be locked. */
L4619_API int gDir_get_status(void) L4619_NOEXCEPT;

/* --- contacts ------------------------------------------------------------- */

/* Adds rec as a new contact (its item id is not used; an empty uid is
 * generated), or merges it into the contact with the same uid; then binds
 * rec's speed-dial numbers. rec's texts are repaired to valid UTF-8 in
 * place. The item id, 0 when refused (no name, 200 contacts). */
L4619_API uint32_t perdir_add_entry(PerdirRecord *rec) L4619_NOEXCEPT;
/* 1 deleted, 0 not found. */
L4619_API int perdir_delete_entry(uint32_t itemId) L4619_NOEXCEPT;

/* Updates: 1 when the contact was found (changed or not), else 0. */
/* All four non-NULL and at least one non-empty; an empty one clears it. */
L4619_API int perdir_update_personal_name(uint32_t itemId, const char *first, const char *last,
                                          const char *nickname, const char *company) L4619_NOEXCEPT;
/* An empty number clears the phone and its speed dial; the default phone
 * then moves to the nearest phone that has a number. */
L4619_API int perdir_update_phone_number(uint32_t itemId, const char *number,
                                         int phone) L4619_NOEXCEPT;
L4619_API int perdir_update_default_phone_item(uint32_t itemId, int phone) L4619_NOEXCEPT;
/* The display phone is not stored in the record file. */
L4619_API int perdir_update_display_phone_item(uint32_t itemId, int phone) L4619_NOEXCEPT;
/* Replaces the whole address; a NULL text clears that part. */
L4619_API int perdir_update_street_addr(uint32_t itemId, const char *street, const char *city,
                                        const char *state, const char *postalCode,
                                        const char *country) L4619_NOEXCEPT;
L4619_API int perdir_update_email_addr(uint32_t itemId, const char *text) L4619_NOEXCEPT;
L4619_API int perdir_update_im_addr(uint32_t itemId, const char *text) L4619_NOEXCEPT;

/* On the caller's copy, no lock: the display phone when it is 0..3 and has a
 * number, else the default phone. */
L4619_API int perdir_get_display_phone_item(const PerdirRecord *rec) L4619_NOEXCEPT;

/* Look-ups zero dst first, so a failed one leaves it all zero. */
/* 1 found, 0 not. */
L4619_API int perdir_get_info_by_item_id(uint32_t itemId, PerdirRecord *dst) L4619_NOEXCEPT;
/* The contact whose phone of that index is exactly number: its item id. */
L4619_API uint32_t perdir_get_info_by_phone(int phone, const char *number,
                                            PerdirRecord *dst) L4619_NOEXCEPT;
/* The last contact, in first-name order, whose first and last names equal
 * first and last (letter case ignored); at least one of them non-empty. */
L4619_API uint32_t perdir_get_info_by_name(const char *first, const char *last,
                                           const char *nickname, const char *company,
                                           PerdirRecord *dst) L4619_NOEXCEPT;
/* The contact at position 0 .. count - 1 of order 0 (first-name) or 1
 * (last-name): its item id. */
L4619_API uint32_t perdir_get_sorted_item(int position, int order,
                                          PerdirRecord *dst) L4619_NOEXCEPT;
L4619_API int perdir_get_count_sorted_item(int order) L4619_NOEXCEPT;

/* Calls callback, in the order's sequence, for every contact whose names
 * equal each non-empty name given (letter case ignored; NULL counts as
 * empty). */
L4619_API void perdir_search_by_names(const char *first, const char *last, const char *nickname,
                                      const char *company, int order, void *user1, void *user2,
                                      PerdirNameSearchFn callback) L4619_NOEXCEPT;
/* Finds the contacts whose first name, last name, nickname or company begins
 * with text (mode 0, letter case ignored) or is typed with the key sequence
 * text (any other mode, through the keypad chart, skipping spaces and
 * punctuation in the name). Matches are numbered from 0 in the order's
 * sequence; callback (may be NULL) gets those from start on until it returns
 * 0. The number of matches (of contacts for an empty text). Results are kept
 * in the search cache, so a query that extends a cached one only re-tests
 * that query's matches. */
L4619_API int perdir_search_multi_fields(const char *text, int mode, int order, int start,
                                         void *user1, void *user2,
                                         PerdirMatchFn callback) L4619_NOEXCEPT;

/* --- speed dials ---------------------------------------------------------- */

/* Binds speed dial n (2..127) to phone 0..3 of the contact, taking it from
 * where it was bound before: 1 or 0. */
L4619_API int spddial_add_entry(int n, uint32_t itemId, int phone) L4619_NOEXCEPT;
/* Unbinds speed dial n (2..127): 1 or 0. */
L4619_API int spddial_delete_entry(int n) L4619_NOEXCEPT;
/* Copies bound speed dial n (1..127) to out and its contact to dst (when
 * given and the contact exists); both zeroed first. 1 bound, 0 not. */
L4619_API int spddial_get_entry(int n, SpeedDialSlot *out, PerdirRecord *dst) L4619_NOEXCEPT;
/* The lowest bound speed dial above n (a negative n counts as 0), copied as
 * by spddial_get_entry; 0 when there is none. */
L4619_API int spddial_getnext_entry(int n, SpeedDialSlot *out, PerdirRecord *dst) L4619_NOEXCEPT;
/* Calls callback for speed dials 1 to 99 in order: 99, or 0 for a NULL
 * callback, a limit (negative counts as 0) of 128 or more, or a speed-dial
 * area not ready. */
L4619_API int spddial_walk_list(int limit, void *user1, void *user2,
                                SpddialWalkFn callback) L4619_NOEXCEPT;

/* --- uids ------------------------------------------------------------------ */

/* Formats a new contact uid into dst (size bytes): "4619-", the twelve hex
 * digits of the handset's manufacturing bytes, '-', the time in eight hex
 * digits, '-', a random part. The length before truncation. */
L4619_API int get_uuid_str(char *dst, int size) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
