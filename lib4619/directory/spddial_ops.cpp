// The speed-dial table as callers see it: binding, unbinding, reading and
// walking speed dials.
#include "lib4619/directory/directory_ops.h"

namespace l4619::directory {

namespace {

// What the walk hands its callback for speed dial 1, which is bound to no
// contact: an empty record, never another contact's.
const PerdirRecord kNoContact{};

bool user_number(int n) {
    return n >= 2 && n < SPDDIAL_SLOTS;
}

// The contact speed dial n is bound to, when it exists.
const PerdirRecord *bound_contact(DirectoryBlock *base, unsigned n) {
    uint16_t slot;
    if (!spddial_bound(base, n) || !perdir_do_search_by_id(base, base->spddial[n].itemId, &slot))
        return nullptr;
    return &base->slots[slot];
}

}  // namespace

int spddial_add(DirectoryBlock *base, int n, uint32_t itemId, int phone) {
    if (!user_number(n) || itemId == 0 || phone < 0 || phone >= PERDIR_PHONES) return 0;
    return spddial_new_entry(base, static_cast<unsigned>(n), itemId, static_cast<unsigned>(phone),
                             1);
}

int spddial_delete(DirectoryBlock *base, int n) {
    if (!user_number(n)) return 0;
    return spddial_remove_entry(base, static_cast<unsigned>(n), 1);
}

int spddial_get(DirectoryBlock *base, int n, SpeedDialSlot *out, PerdirRecord *dst) {
    if (out) memset(out, 0, sizeof *out);
    if (dst) memset(dst, 0, sizeof *dst);
    if (n < 1 || n >= SPDDIAL_SLOTS || !base->spddialReady) return 0;
    auto number = static_cast<unsigned>(n);
    if (!spddial_bound(base, number)) return 0;
    if (out) *out = base->spddial[number];
    if (const PerdirRecord *c = bound_contact(base, number)) copy_out(*c, dst);
    return 1;
}

int spddial_getnext(DirectoryBlock *base, int n, SpeedDialSlot *out, PerdirRecord *dst) {
    if (out) memset(out, 0, sizeof *out);
    if (dst) memset(dst, 0, sizeof *dst);
    if (n < 0) n = 0;
    if (n >= SPDDIAL_SLOTS - 1 || !base->spddialReady) return 0;
    for (int m = n + 1; m < SPDDIAL_SLOTS; ++m)
        if (spddial_bound(base, static_cast<unsigned>(m)))
            return spddial_get(base, m, out, dst) ? m : 0;
    return 0;
}

int spddial_walk(DirectoryBlock *base, int limit, void *user1, void *user2,
                 SpddialWalkFn callback) {
    if (!callback || limit >= SPDDIAL_SLOTS || !base->spddialReady) return 0;
    for (unsigned n = 1; n <= 99; ++n) {
        SpeedDialSlot entry = base->spddial[n];
        if (n == 1) {
            callback(1, &entry, &kNoContact, user1, user2);
            continue;
        }
        PerdirRecord contact;
        const PerdirRecord *c = bound_contact(base, n);
        if (c) copy_out(*c, &contact);
        callback(static_cast<int>(n), c ? &entry : nullptr, c ? &contact : nullptr, user1, user2);
    }
    return 99;
}

}  // namespace l4619::directory
