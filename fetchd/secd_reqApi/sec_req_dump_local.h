// What the request and reply printers share: a bounded view of the
// datagram, the field-line helpers and the name tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Where a field of a record sits, and how wide it is.
#define AT(record, field) offsetof(record, field)
#define WIDTH(record, field) sizeof(record::field)

namespace secreq::dump {

// A datagram of length bytes; every read stays inside it.
struct Datagram {
    const unsigned char *bytes;
    int length;

    bool reaches(size_t end) const { return length >= 0 && static_cast<size_t>(length) >= end; }
    int32_t word(size_t offset) const {
        int32_t v = 0;
        if (reaches(offset + sizeof v)) memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    // The text of a field: up to its NUL, its width, or the datagram's end.
    std::string text(size_t offset, size_t width) const {
        if (!reaches(offset + 1)) return "";
        size_t room = static_cast<size_t>(length) - offset;
        const char *p = reinterpret_cast<const char *>(bytes + offset);
        return std::string(p, strnlen(p, width < room ? width : room));
    }
};

// A type's payload printer and the datagram length it needs.
struct Printer {
    size_t min;
    void (*print)(const Datagram &);
};

inline const char *yes_no(int32_t v) {
    return v == 1 ? "YES" : "NO";
}

// The text, or instead when it is empty.
inline std::string or_text(const std::string &text, const char *instead) {
    return text.empty() ? instead : text;
}

// A byte field: its length line, then the bytes under the value line when
// the length is 1 to width, else the value line ends in "n/a".
void byte_field(const Datagram &d, size_t lengthAt, size_t bytesAt, size_t width,
                const char *lengthLine, const char *valueLine, const char *noValueLine);

// The payload printers; each prints nothing when the datagram is shorter
// than its type's minimum. false for a type that has none.
bool print_request_payload(const Datagram &d, int type);
bool print_reply_payload(const Datagram &d, int type);

const char *server_type_name(int32_t v);
const char *entity_type_name(int32_t v);
const char *item_type_name(int32_t v);
const char *auth_mode_name(int32_t v);
const char *init_reason_name(int32_t v);
const char *end_reason_name(int32_t v);
const char *enrl_status_text(int32_t v);
const char *update_result_name(int32_t v);
const char *lookup_result_name(int32_t v);
const char *verify_result_name(int32_t v);
const char *mode_name(int32_t v);
const char *cert_type_name(int32_t v);

}  // namespace secreq::dump
