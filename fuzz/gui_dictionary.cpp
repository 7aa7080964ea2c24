// Fuzz target: the phrase dictionary's look-ups and index maintenance over a
// GUI block that any process could have damaged. The block starts as the GUI
// process leaves it (every phrase of guiPhrases in a slot, some translated,
// both indexes built); the input then changes buckets, chain links, slot ids
// and texts anywhere in it, and makes look-ups by id and by English text,
// missed-call notices and slot insertions and removals. Whatever the block
// holds, every text handed out ends within the caller's buffer, a notice is
// as long as its result says, and every walk ends; while the block is sound,
// a look-up by id finds the phrase's own text.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/phrases.h"
#include "lib4619/store/shstruct.h"

namespace {

GGuiVar *block;                     // this process's own attachment
std::unique_ptr<GGuiVar> pristine;  // the block as the GUI process left it
int phrases;                        // slots 0 .. phrases - 1 hold guiPhrases

// Every third phrase has a translation, so look-ups take both roads.
void fill_slots(GGuiVar &b) {
    for (phrases = 0; guiPhrases[phrases].id != 0 && phrases < GUI_DICT_SLOTS; ++phrases) {
        PhraseSlot &slot = b.slots[phrases];
        strncpy(slot.english, guiPhrases[phrases].text, sizeof slot.english - 1);
        slot.id = guiPhrases[phrases].id;
        if (phrases % 3 == 0)
            snprintf(slot.localized, sizeof slot.localized, "<%s>", guiPhrases[phrases].text);
    }
}

void with_block_held(void (*work)(GGuiVar *, int), int slot) {
    void *address = nullptr;
    int semid = -1;
    if (getGGuiVarPoint(&address, &semid) != 0) return;
    work(static_cast<GGuiVar *>(address), slot);
    releaseGGuiVarPoint(address, &semid);
}

// Damage of one kind, aimed where walks go wrong.
void damage(FuzzedDataProvider &in) {
    auto *bytes = reinterpret_cast<uint8_t *>(block);
    switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0: {
            const uint16_t bucket = in.ConsumeIntegral<uint16_t>() % GUI_ID_BUCKETS;
            block->idIndex[bucket] = in.ConsumeIntegral<uint16_t>();
            break;
        }
        case 1: {
            const uint16_t bucket = in.ConsumeIntegral<uint16_t>() % GUI_TEXT_BUCKETS;
            block->textBuckets[bucket] = in.ConsumeIntegral<uint16_t>();
            break;
        }
        case 2: {
            const uint16_t slot = in.ConsumeIntegral<uint16_t>() % GUI_DICT_SLOTS;
            block->textChains[slot] = in.ConsumeIntegral<uint16_t>();
            break;
        }
        case 3: {
            const uint16_t slot = in.ConsumeIntegral<uint16_t>() % GUI_DICT_SLOTS;
            block->slots[slot].id = in.ConsumeIntegral<int32_t>();
            break;
        }
        case 4: {  // a text field overwritten, its NUL perhaps gone
            PhraseSlot &slot = block->slots[in.ConsumeIntegral<uint16_t>() % GUI_DICT_SLOTS];
            bool english = in.ConsumeBool();
            char *field = english ? slot.english : slot.localized;
            size_t width = english ? sizeof slot.english : sizeof slot.localized;
            size_t at = in.ConsumeIntegralInRange<size_t>(0, width - 1);
            std::string text = in.ConsumeRandomLengthString(width - at);
            memcpy(field + at, text.data(), text.size());
            break;
        }
        case 5: {  // a whole index zeroed or filled, as a block never set up
            uint16_t value = in.ConsumeIntegral<uint16_t>();
            switch (in.ConsumeIntegralInRange(0, 2)) {
                case 0:
                    std::fill(std::begin(block->idIndex), std::end(block->idIndex), value);
                    break;
                case 1:
                    std::fill(std::begin(block->textBuckets), std::end(block->textBuckets), value);
                    break;
                default:
                    std::fill(std::begin(block->textChains), std::end(block->textChains), value);
            }
            break;
        }
        case 6: {
            size_t at = in.ConsumeIntegralInRange<size_t>(0, GGUIVAR_SIZE - 1);
            std::string raw = in.ConsumeRandomLengthString(GGUIVAR_SIZE - at);
            memcpy(bytes + at, raw.data(), raw.size());
            break;
        }
        case 7:
            block->useZQX = in.ConsumeIntegral<uint8_t>();
            break;
        default:
            memset(block, 0, GGUIVAR_SIZE);
            break;
    }
}

int phrase_id(FuzzedDataProvider &in) {
    if (in.ConsumeBool()) return guiPhrases[in.ConsumeIntegralInRange(0, phrases - 1)].id;
    return in.ConsumeIntegral<int>();
}

std::string english_text(FuzzedDataProvider &in) {
    if (in.ConsumeBool()) return guiPhrases[in.ConsumeIntegralInRange(0, phrases - 1)].text;
    return in.ConsumeRandomLengthString(200);
}

const PhraseRecord *phrase_of(int id) {
    for (int i = 0; i < phrases; ++i)
        if (guiPhrases[i].id == id) return &guiPhrases[i];
    return nullptr;
}

// A text in a heap buffer of exactly its capacity: ASan sees one byte more.
struct Text {
    explicit Text(size_t capacity) : cap(capacity), bytes(new char[capacity]) {
        memset(bytes.get(), 'x', capacity);
    }
    bool ends_inside() const { return strnlen(bytes.get(), cap) < cap; }
    size_t cap;
    std::unique_ptr<char[]> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/var"});
    if (init_shstruct(GGUIVAR_KEY, GGUIVAR_SIZE, GGUIVAR_KEY, 1, 0) != 1) return 1;
    void *at = shmat(shmget(GGUIVAR_KEY, 0, 0), nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) return 1;
    block = static_cast<GGuiVar *>(at);
    fill_slots(*block);
    GUI_resetDictLookup();
    with_block_held(
        [](GGuiVar *b, int) {
            for (int i = 0; i < phrases; ++i) GUI_insertDictLookup(b, i);
        },
        0);
    pristine.reset(new GGuiVar);
    memcpy(pristine.get(), block, sizeof *block);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    memcpy(block, pristine.get(), sizeof *block);
    bool sound = true;
    for (int n = in.ConsumeIntegralInRange(0, 12); n > 0; --n) {
        damage(in);
        sound = false;
    }
    for (int ops = 0; in.remaining_bytes() > 0 && ops < 64; ++ops) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: {
                Text shown(GUI_LOCALIZED_LEN);
                FUZZ_PROMISE(GUI_lookupPhraseByIndex(phrase_id(in), shown.bytes.get()) ==
                             shown.bytes.get());
                FUZZ_PROMISE(shown.ends_inside());
                break;
            }
            case 1: {
                int id = phrase_id(in);
                Text english(GUI_ENGLISH_LEN);
                GUI_lookupEngPhraseByIndex(id, english.bytes.get());
                FUZZ_PROMISE(english.ends_inside());
                if (sound && !(id >= 171 && id <= 173)) {
                    const PhraseRecord *p = phrase_of(id);
                    FUZZ_PROMISE(strcmp(english.bytes.get(), p ? p->text : "") == 0);
                }
                break;
            }
            case 2: {
                std::string text = english_text(in);
                Text shown(std::max<size_t>(GUI_LOCALIZED_LEN, text.size() + 1));
                GUI_lookupPhrase(text.c_str(), shown.bytes.get());
                FUZZ_PROMISE(shown.ends_inside());
                break;
            }
            case 3: {
                Text notice(GUI_LOCALIZED_LEN);
                int n = GUI_getMissedCallDisplay(notice.bytes.get(), in.ConsumeIntegral<int>());
                FUZZ_PROMISE(notice.ends_inside());
                FUZZ_PROMISE(n >= 0 && static_cast<size_t>(n) == strlen(notice.bytes.get()));
                break;
            }
            case 4:
                with_block_held([](GGuiVar *b, int slot) { GUI_insertDictLookup(b, slot); },
                                in.ConsumeIntegralInRange(-8, GUI_DICT_SLOTS + 8));
                sound = false;
                break;
            default:
                with_block_held([](GGuiVar *b, int slot) { GUI_removeDictLookup(b, slot); },
                                in.ConsumeIntegralInRange(-8, GUI_DICT_SLOTS + 8));
                sound = false;
                break;
        }
    }
    return 0;
}
