// The exchange files against a held block: the export's text in first-name
// order, and the import that adds each contact a reader hands on, with what
// the file held that could not be read told in the log.
#include "lib4619/directory/exchange.h"

#include <syslog.h>

#include <cstring>

#include "lib4619/directory/directory_core.h"

namespace l4619::directory {

namespace {

// A file made elsewhere can be wrong on every line; the first problems say
// what is wrong with it, the rest are only counted.
constexpr unsigned kProblemsLogged = 10;

class BlockImport final : public ImportSink {
  public:
    BlockImport(DirectoryBlock *base, int mode, int nameMatch, const char *name)
        : base_(base), mode_(mode), nameMatch_(nameMatch), name_(name) {}

    void contact(PerdirRecord &rec, unsigned line) override {
        if (nameMatch_ == kNameMatch) {
            PerdirRecord same;
            if (perdir_find_duplicate_name(base_, rec.firstName, rec.lastName, rec.nickname,
                                           rec.company, &same))
                memcpy(rec.uid, same.uid, sizeof rec.uid);
        }
        PerdirRecord read = rec;
        bool named = perdir_validate_entry(&rec);
        if (memcmp(&read, &rec, sizeof rec) != 0)
            problem(line, "a contact's text is not valid UTF-8: repaired");
        if (import_new_rec(base_, &rec, mode_) != 0) {
            ++result.imported;
            return;
        }
        ++result.refused;
        if (!named)
            problem(line, "a contact without a name: left out");
        else if (base_->sortedCount[0] >= PERDIR_MAX_CONTACTS)
            problem(line, "a contact left out: the directory is full");
        else
            problem(line, "a contact the directory refused: left out");
    }

    void problem(unsigned line, const std::string &what) override {
        if (++result.problems <= kProblemsLogged)
            syslog(LOG_WARNING, "directory: %s line %u: %s\n", name_, line, what.c_str());
    }

    void csv_field(unsigned position, int type, std::string_view text) override {
        syslog(LOG_DEBUG, "CSV[%d][type=%d] = '%s'\n", static_cast<int>(position), type,
               std::string(text).c_str());
    }

    ImportResult result;

  private:
    DirectoryBlock *base_;
    int mode_, nameMatch_;
    const char *name_;
};

}  // namespace

std::string export_text(DirectoryBlock *base, int type) {
    std::string out;
    if (type == kExportCsv) csv_write_header(out);
    unsigned count = sorted_count(base, 0);
    for (unsigned pos = 0; pos < count; ++pos) {
        uint16_t slot = sorted_slot(base, 0, pos);
        if (slot == kNone) continue;
        PerdirRecord c;
        copy_out(base->slots[slot], &c);
        if (type == kExportCsv)
            csv_write_contact(out, c);
        else
            xml_write_contact(out, c);
    }
    return out;
}

uint32_t import_new_rec(DirectoryBlock *base, PerdirRecord *rec, int mode) {
    if (!indexed(base) || !rec) return 0;
    uint16_t slot;
    if (mode == kImportReplace && perdir_do_search_by_uuid(base, view(rec->uid), &slot)) {
        // A record the directory would refuse replaces nothing.
        if (!perdir_validate_entry(rec)) return 0;
        perdir_remove_entry(base, base->slots[slot].itemId);
        // The slot is taken again at once by the record that replaces the
        // contact, so its line is rewritten with the new contact. Kept until
        // the record file task has written it, as a deleted contact's slot
        // is, every replaced contact would hold a slot for the length of the
        // import, and the directory would run out of slots long before it
        // has 200 contacts.
        if (slot < PERDIR_SLOTS && base->slots[slot].itemId == 0) perdir_free_entry(base, slot);
    }
    uint32_t id = perdir_new_entry(base, rec->itemId, -1, rec, 1);
    if (id == 0) return 0;
    for (unsigned k = 0; k < PERDIR_PHONES; ++k)
        if (rec->spddial[k] != 0) spddial_new_entry(base, rec->spddial[k], id, k, 0);
    return id;
}

ImportResult import_text(DirectoryBlock *base, std::string_view text, bool csv, int mode,
                         int nameMatch, const char *name) {
    BlockImport sink(base, mode, nameMatch, name);
    if (mode == kImportReplaceAll) gDir_remove_all_records(base);
    if (csv)
        csv_read(text, sink);
    else
        xml_read(text, sink);
    if (sink.result.problems > kProblemsLogged)
        syslog(LOG_WARNING, "directory: %s: %u more problems\n", name,
               sink.result.problems - kProblemsLogged);
    syslog(LOG_INFO, "directory: %s: %u contacts imported, %u left out\n", name,
           sink.result.imported, sink.result.refused);
    return sink.result;
}

}  // namespace l4619::directory
