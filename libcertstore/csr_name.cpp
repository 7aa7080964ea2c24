// The subject of the request: the caller's seven texts in subject order,
// each with its attribute type and string type, into the kit's name object.
#include <syslog.h>

#include <cstring>

#include "libcertstore/csr_job.h"

namespace {

using namespace cryptoc;

struct Position {
    char (CsrRequestData::*field)[32];
    const unsigned char *oid;
    unsigned int oidLen;
    int valueTag;
};

// Subject order, which is not the record's.
const Position kSubject[7] = {
    {&CsrRequestData::C, AT_COUNTRY_NAME, sizeof AT_COUNTRY_NAME, VT_PRINTABLE_STRING},
    {&CsrRequestData::ST, AT_STATE_OR_PROVINCE_NAME, sizeof AT_STATE_OR_PROVINCE_NAME,
     VT_PRINTABLE_STRING},
    {&CsrRequestData::L, AT_LOCALITY_NAME, sizeof AT_LOCALITY_NAME, VT_PRINTABLE_STRING},
    {&CsrRequestData::O, AT_ORGANIZATION_NAME, sizeof AT_ORGANIZATION_NAME, VT_PRINTABLE_STRING},
    {&CsrRequestData::OU, AT_ORGANIZATIONAL_UNIT_NAME, sizeof AT_ORGANIZATIONAL_UNIT_NAME,
     VT_PRINTABLE_STRING},
    {&CsrRequestData::emailAddress, AT_EMAIL_ADDRESS, sizeof AT_EMAIL_ADDRESS, VT_IA5_STRING},
    {&CsrRequestData::CN, AT_COMMON_NAME, sizeof AT_COMMON_NAME, VT_PRINTABLE_STRING},
};
constexpr size_t kPositions = sizeof kSubject / sizeof kSubject[0];
static_assert(kPositions == sizeof(CsrNameSet::entries) / sizeof(CsrNameEntry));

constexpr size_t kValue = sizeof(CsrNameEntry::value);

// The text of a field, up to its terminator or its 32 bytes; a field whose
// 32 bytes hold no terminator stays that way, and createNameObject refuses
// it.
void copy_value(char (&to)[kValue], const char (&from)[32]) {
    size_t n = strnlen(from, sizeof from);
    memset(to, 0, sizeof to);
    memcpy(to, from, n);
}

bool left_out(const char (&field)[32]) {
    return field[0] == ' ' && field[1] == '\0';
}

}  // namespace

int initNameObj(CsrNameSet *out, CsrRequestData req) noexcept {
    if (!out) return 0;
    for (size_t i = 0; i < kPositions; ++i) {
        const Position &p = kSubject[i];
        CsrNameEntry &e = out->entries[i];
        e = {};
        const char(&field)[32] = req.*p.field;
        if (!left_out(field)) {
            e.used = 1;
            e.oid = p.oid;
            e.oidLen = p.oidLen;
            e.valueTag = p.valueTag;
            copy_value(e.value, field);
        }
        syslog(LOG_INFO, "name attribute=%d\n", static_cast<int>(i + 1));
        syslog(LOG_INFO, "val=%.*s\n", static_cast<int>(kValue), e.value);
    }
    out->keyBits = req.keyBits;
    return 0;
}

int createNameObject(NAME_OBJ name, const CsrNameSet *set) noexcept {
    if (!name || !set) return E_INVALID_PARAMETER;
    for (const CsrNameEntry &e : set->entries) {
        if (!e.used) continue;
        size_t n = strnlen(e.value, sizeof e.value);
        if (n == sizeof e.value) {
            // A caller's record is garbage past its 31 characters: nothing
            // of it may go into a request someone will sign.
            syslog(LOG_ERR, "createName: attribute value of %d bytes without its terminator",
                   static_cast<int>(n));
            return E_INVALID_PARAMETER;
        }
        int status = C_AddNameAVA(name, e.oid, e.oidLen, e.valueTag,
                                  reinterpret_cast<const unsigned char *>(e.value),
                                  static_cast<unsigned int>(n));
        if (status != 0) {
            syslog(LOG_ERR, "createName: C_AddNameAVA failed");
            syslog(LOG_ERR, "value tag is incompatible with attr type for <%s>\n\r", e.value);
            return status;
        }
    }
    unsigned char *der = nullptr;
    unsigned int len = 0;
    int status = C_GetNameDER(name, &der, &len);
    if (status != 0) syslog(LOG_ERR, "createName: C_GetNameDER failed");
    return status;
}
