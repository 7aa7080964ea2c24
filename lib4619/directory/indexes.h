/* Keyed hash and sorted indexes over 16-bit record numbers.
 *
 * The phrase dictionary and the personal directory keep fixed tables of
 * records in shared memory. These indexes live in arrays the caller places
 * in the same block: every link is a record number, never a pointer, so the
 * arrays stay valid wherever a process attaches the block. Nothing here
 * allocates, keeps state or locks: the caller holds the block's lock for the
 * whole operation, compare callbacks included. */
#ifndef LIB4619_DIRECTORY_INDEXES_H
#define LIB4619_DIRECTORY_INDEXES_H

#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* The record number that means "none". */
#define INDEX_NO_RECORD ((uint16_t)0xFFFF)

/* Compares the caller's key with a record: 0 when the record matches; for a
 * sorted index, negative when the key sorts before the record and positive
 * when after. key, arg and context come through from the caller unchanged. */
typedef int (*IndexCompareFn)(const void *key, uint16_t record, int arg, void *context);

/* Hash index: nbuckets (a power of two) bucket heads, and optionally one
 * chain link per record. Without a chain array (NULL) the index is
 * direct-mapped: a bucket holds one record and a newer one replaces it. */

/* Sets every bucket (and every chain link, when given) to "none". Like every
 * hash operation, does nothing without buckets or with a count of 0. */
L4619_API void hash_init_hash_table(uint16_t *buckets, uint16_t nbuckets, uint16_t *chains,
                                    uint16_t nchains) L4619_NOEXCEPT;
/* h = h * 33 + byte over length bytes taken as unsigned; 0 for NULL text or
 * a length of 0 or less. */
L4619_API unsigned hash_get_str_hash_value(const char *text, int length) L4619_NOEXCEPT;
/* Puts record at the head of its bucket (no change when already on its
 * chain); returns record. */
L4619_API uint16_t hash_add_entry(uint16_t record, unsigned hash, uint16_t *buckets,
                                  uint16_t nbuckets, uint16_t *chains) L4619_NOEXCEPT;
/* Takes record off its bucket's chain (no change when it is not on it);
 * returns record. */
L4619_API uint16_t hash_delete_entry(uint16_t record, unsigned hash, uint16_t *buckets,
                                     uint16_t nbuckets, uint16_t *chains) L4619_NOEXCEPT;
/* The first record on the bucket's chain that compare matches, else none. */
L4619_API uint16_t hash_search_entry(const void *key, unsigned hash, int arg, void *context,
                                     IndexCompareFn compare, uint16_t *buckets, uint16_t nbuckets,
                                     uint16_t *chains) L4619_NOEXCEPT;
/* Logs how many buckets hold 0 to 5 and more records, and the longest chain. */
L4619_API void hash_analyze_table(uint16_t *buckets, uint16_t nbuckets,
                                  uint16_t *chains) L4619_NOEXCEPT;

/* Sorted index: record numbers in ascending order of compare, with a count of
 * the used entries. Equal keys lie together, the newest first. Adding does not
 * check the capacity: that is the caller's. */

/* Zeroes capacity entries and the count. */
L4619_API void sort_init_sorted_table(uint16_t *array, uint16_t capacity,
                                      uint16_t *count) L4619_NOEXCEPT;
/* Inserts record before the entries with an equal key (no change when it is
 * among them already). Returns the position the record now has; record itself
 * when nothing could be done (NULL array, count or compare). */
L4619_API int sort_add_entry(uint16_t record, const void *key, int arg, void *context,
                             IndexCompareFn compare, uint16_t *array,
                             uint16_t *count) L4619_NOEXCEPT;
/* Removes record from the run of entries equal to key. Returns the position it
 * had, -1 when it was not there; record itself for NULL array, count or
 * compare. */
L4619_API int sort_delete_entry(uint16_t record, const void *key, int arg, void *context,
                                IndexCompareFn compare, uint16_t *array,
                                uint16_t *count) L4619_NOEXCEPT;
/* The first record equal to key, else none. *position (when given) gets its
 * position, or where key would be inserted, or -1 for NULL compare or array. */
L4619_API uint16_t sort_search_entry(const void *key, int arg, void *context,
                                     IndexCompareFn compare, uint16_t *array, uint16_t count,
                                     int *position) L4619_NOEXCEPT;
/* The record at position, none when position is outside 0 .. count - 1. */
L4619_API uint16_t sort_get_curr_entry(uint16_t *array, uint16_t count,
                                       int position) L4619_NOEXCEPT;
/* Cursors: -1 stands outside the index. Next steps forward (from -1 to the
 * first entry), previous steps back (from -1 to the last); stepping off either
 * end leaves the cursor at -1 and returns none. */
L4619_API uint16_t sort_get_next_entry(uint16_t *array, uint16_t count, int *cursor) L4619_NOEXCEPT;
L4619_API uint16_t sort_get_prev_entry(uint16_t *array, uint16_t count, int *cursor) L4619_NOEXCEPT;

L4619_END_DECLS

#endif
