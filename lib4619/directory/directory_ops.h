// The exported directory operations on a block the caller holds: each
// exported function locks the block, refuses one that was never set up,
// calls its form here and releases. Arguments and results are those of
// directory.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

// --- contacts (contact_ops.cpp) ---------------------------------------------
uint32_t add_entry(DirectoryBlock *base, PerdirRecord *rec);
int update_personal_name(DirectoryBlock *base, uint32_t itemId, const char *first, const char *last,
                         const char *nickname, const char *company);
int update_phone_number(DirectoryBlock *base, uint32_t itemId, const char *number, int phone);
int update_default_phone(DirectoryBlock *base, uint32_t itemId, int phone);
int update_display_phone(DirectoryBlock *base, uint32_t itemId, int phone);
int update_street_addr(DirectoryBlock *base, uint32_t itemId, const char *street, const char *city,
                       const char *state, const char *postalCode, const char *country);
int update_email(DirectoryBlock *base, uint32_t itemId, const char *text);
int update_im(DirectoryBlock *base, uint32_t itemId, const char *text);
// From phone, the nearest phone below it with a number, else the nearest
// above it; phone itself when none has one.
unsigned fallback_phone(const PerdirRecord &c, unsigned phone);

// --- look-ups (lookup_ops.cpp) -------------------------------------------------
int get_info_by_item_id(DirectoryBlock *base, uint32_t itemId, PerdirRecord *dst);
uint32_t get_info_by_phone(DirectoryBlock *base, int phone, const char *number, PerdirRecord *dst);
uint32_t get_info_by_name(DirectoryBlock *base, const char *first, const char *last,
                          const char *nickname, const char *company, PerdirRecord *dst);
uint32_t get_sorted_item(DirectoryBlock *base, int position, int order, PerdirRecord *dst);
int get_count_sorted_item(DirectoryBlock *base, int order);
void search_by_names(DirectoryBlock *base, const char *first, const char *last,
                     const char *nickname, const char *company, int order, void *user1, void *user2,
                     PerdirNameSearchFn callback);
// 1 when every non-empty name of key equals the contact's (letter case
// ignored).
int perdir_partial_match(const PerdirRecord &contact, const PerdirRecord &key);

// --- searches (search.cpp) ---------------------------------------------------------
int search_multi_fields(DirectoryBlock *base, const char *text, int mode, int order, int start,
                        void *user1, void *user2, PerdirMatchFn callback);
// The field characters a key sequence consumes from the field's start, 0
// when it does not match it.
unsigned perdir_perdictive_str_cmp(const DirectoryBlock *base, std::string_view query,
                                   std::string_view field);
// The matched lengths of the four name fields of slot's contact for query
// in mode; 1 when any is above 0.
int perdir_multi_fields_match(const DirectoryBlock *base, std::string_view query, int mode,
                              unsigned slot, uint8_t (&lengths)[4]);
void update_keypad_chart(DirectoryBlock *base, const char *const keys[12]);

// --- speed dials (spddial_ops.cpp) ---------------------------------------------------
int spddial_add(DirectoryBlock *base, int n, uint32_t itemId, int phone);
int spddial_delete(DirectoryBlock *base, int n);
int spddial_get(DirectoryBlock *base, int n, SpeedDialSlot *out, PerdirRecord *dst);
int spddial_getnext(DirectoryBlock *base, int n, SpeedDialSlot *out, PerdirRecord *dst);
int spddial_walk(DirectoryBlock *base, int limit, void *user1, void *user2, SpddialWalkFn callback);

}  // namespace l4619::directory
