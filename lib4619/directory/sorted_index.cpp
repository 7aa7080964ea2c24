// Sorted index: record numbers in the order of the caller's compare.
#include <cstdint>
#include <cstring>

#include "lib4619/directory/indexes.h"

namespace {

constexpr uint16_t kNone = INDEX_NO_RECORD;

// Binary search over positions low .. high. Returns the position of the first
// of the entries equal to key (*result 0), or where key would be inserted
// (*result the last non-zero compare, -1 when nothing was compared).
int sort_do_search(const uint16_t *array, int low, int high, const void *key, int arg,
                   void *context, IndexCompareFn compare, int *result) {
    *result = -1;
    while (low <= high) {
        int mid = (low + high) / 2;
        *result = compare(key, array[mid], arg, context);
        if (*result == 0) {
            while (mid > 0 && compare(key, array[mid - 1], arg, context) == 0) --mid;
            return mid;
        }
        if (*result < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return high + 1;
}

// The position of record within the run of entries equal to key that starts
// at first, or -1 when the run ends without it.
int find_in_run(uint16_t record, int first, const void *key, int arg, void *context,
                IndexCompareFn compare, const uint16_t *array, uint16_t count) {
    for (int i = first; i < count && compare(key, array[i], arg, context) == 0; ++i)
        if (array[i] == record) return i;
    return -1;
}

}  // namespace

extern "C" {

L4619_API void sort_init_sorted_table(uint16_t *array, uint16_t capacity,
                                      uint16_t *count) noexcept {
    if (!array || !count) return;
    memset(array, 0, capacity * sizeof *array);
    *count = 0;
}

L4619_API int sort_add_entry(uint16_t record, const void *key, int arg, void *context,
                             IndexCompareFn compare, uint16_t *array, uint16_t *count) noexcept {
    if (!array || !count || !compare) return record;
    int result;
    int pos = sort_do_search(array, 0, *count - 1, key, arg, context, compare, &result);
    if (result == 0) {
        int at = find_in_run(record, pos, key, arg, context, compare, array, *count);
        if (at >= 0) return at;
    }
    memmove(&array[pos + 1], &array[pos], (*count - pos) * sizeof *array);
    array[pos] = record;
    ++*count;
    return pos;
}

L4619_API int sort_delete_entry(uint16_t record, const void *key, int arg, void *context,
                                IndexCompareFn compare, uint16_t *array, uint16_t *count) noexcept {
    if (!array || !count || !compare) return record;
    int result;
    int pos = sort_do_search(array, 0, *count - 1, key, arg, context, compare, &result);
    if (result != 0) return -1;
    int at = find_in_run(record, pos, key, arg, context, compare, array, *count);
    if (at < 0) return -1;
    memmove(&array[at], &array[at + 1], (*count - at - 1) * sizeof *array);
    --*count;
    return at;
}

L4619_API uint16_t sort_search_entry(const void *key, int arg, void *context,
                                     IndexCompareFn compare, uint16_t *array, uint16_t count,
                                     int *position) noexcept {
    if (!array || !compare) {
        if (position) *position = -1;
        return kNone;
    }
    int result;
    int pos = sort_do_search(array, 0, count - 1, key, arg, context, compare, &result);
    if (position) *position = pos;
    return result == 0 ? array[pos] : kNone;
}

L4619_API uint16_t sort_get_curr_entry(uint16_t *array, uint16_t count, int position) noexcept {
    if (!array || position < 0 || position >= count) return kNone;
    return array[position];
}

L4619_API uint16_t sort_get_next_entry(uint16_t *array, uint16_t count, int *cursor) noexcept {
    if (!array || !cursor) return kNone;
    // A cursor outside -1 .. count - 1 (stale, or corrupt) counts as past the end.
    if (*cursor < -1 || *cursor >= count - 1) {
        *cursor = -1;
        return kNone;
    }
    ++*cursor;
    return array[*cursor];
}

L4619_API uint16_t sort_get_prev_entry(uint16_t *array, uint16_t count, int *cursor) noexcept {
    if (!array || !cursor) return kNone;
    if (*cursor == -1) *cursor = count;
    if (*cursor <= 0 || *cursor > count) {
        *cursor = -1;
        return kNone;
    }
    --*cursor;
    return array[*cursor];
}

}  // extern "C"
