// Where each whole-record section lives in the store, and what its setter
// validates, logs and announces.
#pragma once

#include <cstddef>

struct SectionRecord {
    size_t offset;  // in the store
    size_t size;    // of the record
    // Setter sections only (null for the status record, which only the
    // status setters write).
    int (*validate)(const void *record);
    void (*log_invalid)(const char *field_text);
    int code;  // ConfigEventCode of the change notice
};

// The record of a whole-record section (3, 4, 6..9, 11..15); null for the
// four-slot sections 0..2 and the unused 5 and 10.
const SectionRecord *section_record(int section) noexcept;
