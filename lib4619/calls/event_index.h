// The look-up index of an event-name table: a trie of the rows' names built
// when the table's source is compiled, so a look-up costs one step per
// character of the name looked up, whatever the table's length, and never
// reads a row's name at all.
//
// Node 0 is the root; a node's children are chained through sibling, and 0
// ends a chain (the root is nobody's child or sibling). A node where a row's
// name ends holds that row; the first row wins should two names fold alike
// (the generator refuses such tables).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace l4619::calls {

enum class Fold : uint8_t {
    kExact,     // bytes as they are
    kAsciiCase  // ASCII letters without regard to case
};

inline constexpr uint16_t kNoRow = 0xFFFF;

struct IndexNode {
    unsigned char ch = 0;
    uint16_t row = kNoRow;
    uint16_t child = 0;
    uint16_t sibling = 0;
};

struct NameIndex {
    const IndexNode *nodes;
    Fold fold;
};

constexpr unsigned char fold_char(Fold fold, unsigned char c) {
    return fold == Fold::kAsciiCase && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32)
                                                            : c;
}

// The child of node that holds c; 0 when it has none.
constexpr uint16_t child_of(const IndexNode *nodes, uint16_t node, unsigned char c) {
    for (uint16_t n = nodes[node].child; n != 0; n = nodes[n].sibling)
        if (nodes[n].ch == c) return n;
    return 0;
}

// Enough nodes for any table: the root and one a character of every name.
template <typename Row, size_t N>
constexpr size_t index_capacity(const Row (&rows)[N]) {
    size_t n = 1;
    for (const Row &row : rows)
        for (const char *p = row.name; *p; ++p) ++n;
    return n;
}

template <size_t Capacity>
struct BuiltIndex {
    IndexNode nodes[Capacity] = {};
    size_t used = 1;
};

// Every row but the last (the end row) into a trie. A table too large for
// 16-bit node and row numbers does not compile.
template <size_t Capacity, typename Row, size_t N>
constexpr BuiltIndex<Capacity> build_index(const Row (&rows)[N], Fold fold) {
    static_assert(Capacity < kNoRow && N <= kNoRow, "the index numbers nodes and rows in 16 bits");
    BuiltIndex<Capacity> b;
    for (size_t r = 0; r + 1 < N; ++r) {
        uint16_t at = 0;
        for (const char *p = rows[r].name; *p; ++p) {
            unsigned char c = fold_char(fold, static_cast<unsigned char>(*p));
            uint16_t next = child_of(b.nodes, at, c);
            if (next == 0) {
                next = static_cast<uint16_t>(b.used++);
                b.nodes[next].ch = c;
                b.nodes[next].sibling = b.nodes[at].child;
                b.nodes[at].child = next;
            }
            at = next;
        }
        if (at != 0 && b.nodes[at].row == kNoRow) b.nodes[at].row = static_cast<uint16_t>(r);
    }
    return b;
}

// The nodes in use, and no more.
template <size_t Used, size_t Capacity>
constexpr std::array<IndexNode, Used> trimmed(const BuiltIndex<Capacity> &b) {
    std::array<IndexNode, Used> out{};
    for (size_t i = 0; i < Used; ++i) out[i] = b.nodes[i];
    return out;
}

// The indexes of guiEventTable and audEventTable, defined beside them.
extern const NameIndex kGuiEventIndex;
extern const NameIndex kAudEventIndex;

struct PrefixMatch {
    int row;        // -1: no row's name begins the text
    size_t length;  // of the row's name: the rest of the text follows it
};

// The first row (in table order) whose name begins text.
PrefixMatch first_prefix_row(const NameIndex &index, const char *text);
// The row whose name is text; -1 when none is.
int exact_row(const NameIndex &index, const char *text);

// The first row of guiEventTable whose name begins event, and the length of
// that name: what the bridge translates an event by.
PrefixMatch find_gui_event(const char *event);
// The code of name's row in audEventTable; 0 when it has none: what the
// bridge and the audio client send a named audio request as.
int aud_event_code(const char *name);

}  // namespace l4619::calls
