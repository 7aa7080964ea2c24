// Walking an event-name index: one step per character of the text, ending at
// its NUL or at the first character no row's name continues with.
#include "lib4619/calls/aud_event_table.h"
#include "lib4619/calls/event_index.h"

namespace l4619::calls {

PrefixMatch first_prefix_row(const NameIndex &index, const char *text) {
    PrefixMatch best{-1, 0};
    if (!text) return best;
    uint16_t at = 0;
    for (size_t depth = 1; text[depth - 1] != '\0'; ++depth) {
        unsigned char c = fold_char(index.fold, static_cast<unsigned char>(text[depth - 1]));
        at = child_of(index.nodes, at, c);
        if (at == 0) break;
        // Every row met on the way is a name that begins the text; the
        // earliest in the table is the one that counts.
        uint16_t row = index.nodes[at].row;
        if (row != kNoRow && (best.row < 0 || row < best.row)) best = {row, depth};
    }
    return best;
}

int exact_row(const NameIndex &index, const char *text) {
    if (!text || *text == '\0') return -1;
    uint16_t at = 0;
    for (const char *p = text; *p; ++p) {
        at = child_of(index.nodes, at, fold_char(index.fold, static_cast<unsigned char>(*p)));
        if (at == 0) return -1;
    }
    uint16_t row = index.nodes[at].row;
    return row == kNoRow ? -1 : row;
}

PrefixMatch find_gui_event(const char *event) {
    return first_prefix_row(kGuiEventIndex, event);
}

int aud_event_code(const char *name) {
    int row = exact_row(kAudEventIndex, name);
    return row < 0 ? 0 : audEventTable[row].code;
}

}  // namespace l4619::calls
