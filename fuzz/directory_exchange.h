// What the exchange file targets share: the input imported into a block of
// its own as a file of one format (its first byte picks the mode and the
// name matching), then the block exported in that format and imported into
// an empty block, which must then hold the same contacts. The targets run
// in a world of their own (mode 1 empties the record file in /etc).
// Whatever the bytes, the directory holds at most 200 contacts, every text ends within
// its field, and what the export wrote reads back as the contacts it was
// written from.
//
// The XML file does not write a speed dial of a phone without a number, and
// neither file names a default phone that has no number: those are
// compared accordingly.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "fuzz/directory_standins.h"
#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/exchange.h"

namespace exchange_fuzz {

using namespace l4619::directory;

inline void fresh(DirectoryBlock *b) {
    gDir_initContactBuffers(b);
    gDir_initSpddialBuffers(b);
    memset(&b->cache, 0, sizeof b->cache);
    spddial_new_entry(b, 1, 0, 0, 0);
}

template <size_t N>
std::string text(const char (&field)[N]) {
    FUZZ_PROMISE(strnlen(field, N) < N);
    return field;
}

// What the file carries of a contact.
inline std::string carried(const PerdirRecord &c, bool csv) {
    std::string s;
    for (const std::string &t :
         {text(c.uid), text(c.firstName), text(c.lastName), text(c.nickname), text(c.jobTitle),
          text(c.company), text(c.street), text(c.city), text(c.state), text(c.postalCode),
          text(c.country), text(c.email), text(c.im)})
        s += t + '\x01';
    for (unsigned k = 0; k < PERDIR_PHONES; ++k) {
        std::string number = text(c.phone[k]);
        s += number + '\x01';
        s += std::to_string(csv || !number.empty() ? c.spddial[k] : 0) + '\x01';
    }
    // The default phone, by its number: the comma-separated file names it
    // by number only, so equal numbers cannot be told apart. Neither file
    // names a default phone without a number: read back, the default is
    // then the first phone.
    std::string def;
    if (c.defaultPhone < PERDIR_PHONES) def = text(c.phone[c.defaultPhone]);
    if (def.empty()) def = text(c.phone[0]);
    return s + def;
}

inline std::map<std::string, std::string> contacts(DirectoryBlock *b, bool csv) {
    std::map<std::string, std::string> all;
    unsigned count = sorted_count(b, 0);
    FUZZ_PROMISE(count <= PERDIR_MAX_CONTACTS);
    for (unsigned pos = 0; pos < count; ++pos) {
        uint16_t slot = sorted_slot(b, 0, pos);
        FUZZ_PROMISE(slot != kNone);
        const PerdirRecord &c = b->slots[slot];
        FUZZ_PROMISE(all.emplace(text(c.uid), carried(c, csv)).second);
    }
    return all;
}

inline void enter() {
    fuzz::enter_world({"/etc"});
}

inline int round_trip(const uint8_t *data, size_t size, bool csv) {
    static std::unique_ptr<DirectoryBlock> first(new DirectoryBlock());
    static std::unique_ptr<DirectoryBlock> second(new DirectoryBlock());
    if (size == 0) return 0;
    int mode = data[0] & 3;  // 0 merges, as 3 does
    int nameMatch = data[0] & 4 ? kNameMatch : 1;
    std::string_view file(reinterpret_cast<const char *>(data) + 1, size - 1);

    fresh(first.get());
    ImportResult r = import_text(first.get(), file, csv, mode, nameMatch, "fuzz");
    std::map<std::string, std::string> imported = contacts(first.get(), csv);
    FUZZ_PROMISE(r.imported >= imported.size());

    std::string exported = export_text(first.get(), csv ? kExportCsv : kExportXml);
    fresh(second.get());
    ImportResult back = import_text(second.get(), exported, csv, 3, 1, "fuzz");
    FUZZ_PROMISE(back.imported == imported.size() && back.refused == 0 && back.problems == 0);
    FUZZ_PROMISE(contacts(second.get(), csv) == imported);
    return 0;
}

}  // namespace exchange_fuzz
