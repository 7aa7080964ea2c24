// The phrase dictionary in the GUI block: index maintenance for the GUI
// process and the look-ups every process makes.
//
// The block is shared memory that any process can write, so nothing read from
// it is trusted: a slot number outside the table or a chain that never ends
// stops the walk (the index counts as broken there) rather than make this
// process read beyond the block or spin while it holds the block's lock; slot
// texts that fill their fields without a NUL are copied bounded.
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "lib4619/common/text.h"
#include "lib4619/directory/indexes.h"
#include "lib4619/gui/gui_block_internal.h"
#include "lib4619/gui/phrase_format.h"

namespace {

using l4619::copy_field;
using l4619::field_len;
using l4619::gui::HeldGui;
using l4619::gui::kGuiBlock;

constexpr uint16_t kNone = INDEX_NO_RECORD;

std::string_view english_of(const PhraseSlot &slot) {
    return {slot.english, field_len(slot.english, sizeof slot.english)};
}

unsigned text_hash(std::string_view text) {
    return hash_get_str_hash_value(text.data(), static_cast<int>(text.size()));
}

// What the compare callbacks see. Besides the key it counts the slots the
// walk has visited: a sound chain visits each slot at most once.
struct Walk {
    explicit Walk(const GGuiVar *b) : block(b) {}

    const GGuiVar *block;
    int32_t id = 0;
    std::string_view english;
    unsigned visited = 0;
    bool broken = false;

    // True when the walk must stop at slot: the callback then answers 0, the
    // search returns slot, and the caller, seeing broken, takes it as no hit.
    bool halts_at(uint16_t slot) {
        if (slot >= GUI_DICT_SLOTS || ++visited > GUI_DICT_SLOTS) broken = true;
        return broken;
    }
};

int GUI_compareDictId(const void *, uint16_t slot, int, void *context) {
    auto *walk = static_cast<Walk *>(context);
    if (walk->halts_at(slot)) return 0;
    return walk->block->slots[slot].id == walk->id ? 0 : 1;
}

int GUI_compareDictStr(const void *, uint16_t slot, int, void *context) {
    auto *walk = static_cast<Walk *>(context);
    if (walk->halts_at(slot)) return 0;
    return english_of(walk->block->slots[slot]) == walk->english ? 0 : 1;
}

// Matches nothing: walks a whole chain to see that it is sound.
int compare_none(const void *, uint16_t slot, int, void *context) {
    return static_cast<Walk *>(context)->halts_at(slot) ? 0 : 1;
}

uint16_t *ids(const GGuiVar *block) {
    return const_cast<uint16_t *>(block->idIndex);
}
uint16_t *buckets(const GGuiVar *block) {
    return const_cast<uint16_t *>(block->textBuckets);
}
uint16_t *chains(const GGuiVar *block) {
    return const_cast<uint16_t *>(block->textChains);
}

void log_broken(const char *index, unsigned hash) {
    syslog(LOG_ERR, "GUI dictionary: %s index broken at bucket %u\n", index, hash);
}

// The slot holding phraseId, or kNone.
uint16_t find_id(const GGuiVar *block, int32_t phraseId) {
    if (phraseId == 0) return kNone;  // the id of every free slot
    Walk walk(block);
    walk.id = phraseId;
    unsigned hash = static_cast<unsigned>(phraseId);
    uint16_t slot = hash_search_entry(nullptr, hash, 0, &walk, GUI_compareDictId, ids(block),
                                      GUI_ID_BUCKETS, nullptr);
    if (walk.broken) {
        log_broken("id", hash & (GUI_ID_BUCKETS - 1));
        return kNone;
    }
    return slot;
}

// The slot whose English text is english, or kNone.
uint16_t find_text(const GGuiVar *block, std::string_view english) {
    Walk walk(block);
    walk.english = english;
    unsigned hash = text_hash(english);
    uint16_t slot = hash_search_entry(nullptr, hash, 0, &walk, GUI_compareDictStr, buckets(block),
                                      GUI_TEXT_BUCKETS, chains(block));
    if (walk.broken) {
        log_broken("text", hash & (GUI_TEXT_BUCKETS - 1));
        return kNone;
    }
    return slot;
}

// Whether the text chain of hash ends within the table, so that adding to or
// deleting from it stays inside the block.
bool text_chain_sound(const GGuiVar *block, unsigned hash) {
    Walk walk(block);
    hash_search_entry(nullptr, hash, 0, &walk, compare_none, buckets(block), GUI_TEXT_BUCKETS,
                      chains(block));
    if (walk.broken) log_broken("text", hash & (GUI_TEXT_BUCKETS - 1));
    return !walk.broken;
}

// With the express edition of the call-control server, ids 171 to 173 show
// the texts of 2 to 4.
int mapped_id(const GGuiVar *block, int phraseId) {
    if (block->useZQX != 0 && phraseId >= 171 && phraseId <= 173) return phraseId - 169;
    return phraseId;
}

// The slot that answers for phraseId, or nullptr.
const PhraseSlot *phrase_of(const GGuiVar *block, int phraseId) {
    uint16_t slot = find_id(block, mapped_id(block, phraseId));
    return slot == kNone ? nullptr : &block->slots[slot];
}

// Copies the text to show for the phrase of slot: its translation when it
// has one, else its English text.
void copy_shown(const PhraseSlot &slot, char *dst) {
    if (slot.localized[0] != '\0')
        copy_field(dst, GUI_LOCALIZED_LEN, slot.localized, sizeof slot.localized);
    else
        copy_field(dst, GUI_LOCALIZED_LEN, slot.english, sizeof slot.english);
}

// Adds a slot to both indexes or deletes it from them (op is the index's add
// or delete): the id index always, the text index when the slot has a text.
using IndexChange = uint16_t (*)(uint16_t, unsigned, uint16_t *, uint16_t, uint16_t *) noexcept;

int change_indexes(GGuiVar *block, int slot, IndexChange op) {
    if (!block || slot < 0 || slot >= GUI_DICT_SLOTS) return 0;
    const PhraseSlot &phrase = block->slots[slot];
    if (phrase.id == 0) return 0;
    auto record = static_cast<uint16_t>(slot);
    op(record, static_cast<unsigned>(phrase.id), block->idIndex, GUI_ID_BUCKETS, nullptr);
    std::string_view english = english_of(phrase);
    if (english.empty()) return 0;
    unsigned hash = text_hash(english);
    if (!text_chain_sound(block, hash)) return 0;
    op(record, hash, block->textBuckets, GUI_TEXT_BUCKETS, block->textChains);
    return 0;
}

}  // namespace

extern "C" {

L4619_API int GUI_resetDictLookup(void) noexcept {
    void *address = nullptr;
    int semid = -1;
    int rc = getGGuiVarPoint(&address, &semid);
    if (rc != 0) return rc;
    auto *block = static_cast<GGuiVar *>(address);
    hash_init_hash_table(block->idIndex, GUI_ID_BUCKETS, nullptr, 0);
    hash_init_hash_table(block->textBuckets, GUI_TEXT_BUCKETS, block->textChains, GUI_DICT_SLOTS);
    return releaseGGuiVarPoint(address, &semid);
}

L4619_API int GUI_initGGuiVarStruct(void) noexcept {
    return GUI_resetDictLookup();
}

L4619_API int GUI_insertDictLookup(GGuiVar *block, int slot) noexcept {
    return change_indexes(block, slot, hash_add_entry);
}

L4619_API int GUI_removeDictLookup(GGuiVar *block, int slot) noexcept {
    return change_indexes(block, slot, hash_delete_entry);
}

L4619_API char *GUI_lookupPhraseByIndex(int phraseId, char *dst) noexcept {
    if (!dst) return dst;
    dst[0] = '\0';
    HeldGui block(kGuiBlock);
    if (!block) return dst;
    if (const PhraseSlot *phrase = phrase_of(block.get(), phraseId)) copy_shown(*phrase, dst);
    return dst;
}

L4619_API char *GUI_lookupEngPhraseByIndex(int phraseId, char *dst) noexcept {
    if (!dst) return dst;
    dst[0] = '\0';
    HeldGui block(kGuiBlock);
    if (!block) return dst;
    if (const PhraseSlot *phrase = phrase_of(block.get(), phraseId))
        copy_field(dst, GUI_ENGLISH_LEN, phrase->english, sizeof phrase->english);
    return dst;
}

L4619_API char *GUI_lookupPhrase(const char *english, char *dst) noexcept {
    if (!dst) return dst;
    dst[0] = '\0';
    if (!english) return dst;
    HeldGui block(kGuiBlock);
    if (!block) return dst;
    uint16_t slot = find_text(block.get(), english);
    if (slot != kNone && block->slots[slot].id != 0) {
        copy_shown(block->slots[slot], dst);
    } else {
        memmove(dst, english, strlen(english) + 1);
    }
    return dst;
}

L4619_API int GUI_getMissedCallDisplay(char *buf, int count) noexcept {
    if (!buf) return 0;
    buf[0] = '\0';
    const int phraseId = count < 2 ? 322 : 671;
    char phrase[GUI_LOCALIZED_LEN];
    GUI_lookupPhraseByIndex(phraseId, phrase);
    const char *format = l4619::gui::checked_format(phraseId, phrase);
    if (format[0] == '\0') return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The phrase is the format by design; checked_format let through only
    // the conversions of its English text: "%d ...%c" and "%d ...".
    int n = count < 2 ? snprintf(buf, GUI_LOCALIZED_LEN, format, 1, ' ')
                      : snprintf(buf, GUI_LOCALIZED_LEN, format, count);
#pragma GCC diagnostic pop
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n < GUI_LOCALIZED_LEN ? n : GUI_LOCALIZED_LEN - 1;
}

}  // extern "C"
