/* guiPhrases: the handset's vocabulary of displayed texts, each English text
 * with its phrase id. The GUI block's dictionary (gui_block.h) is what the
 * look-ups consult; this table is what the ids mean. */
#ifndef LIB4619_GUI_PHRASES_H
#define LIB4619_GUI_PHRASES_H

#include <stddef.h>
#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* One row: the English text (NUL-terminated, at most 46 characters, so it
 * fits a dictionary slot's 48-byte field) and its phrase id. */
typedef struct PhraseRecord {
    const char *text;
    int32_t id;
} PhraseRecord;

/* The row's layout follows the pointer size: 8 bytes a row on the handset. */
#ifdef __cplusplus
static_assert(offsetof(PhraseRecord, text) == 0, "PhraseRecord.text");
static_assert(offsetof(PhraseRecord, id) == sizeof(const char *), "PhraseRecord.id");
static_assert(sizeof(void *) != 4 || sizeof(PhraseRecord) == 8, "PhraseRecord on the handset");
#endif

/* The phrases in strictly ascending id order, then an end row with an empty
 * text and id 0. Generated from the phrase table's document by
 * lib4619/gui/tools/gen-phrases; linked into lib4619 and into the daemons. */
L4619_API extern const PhraseRecord guiPhrases[];

L4619_END_DECLS

#endif
