// Name objects: a distinguished name built one attribute (and one RDN) at a
// time, each value checked against its string type first. OpenSSL stores
// whatever bytes it is given under the type it is told, so a PrintableString
// holding "&" would go into a request unnoticed; the kit never allowed it.
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <climits>
#include <new>

#include "platform/crypto/certc_request_objects.h"

namespace cryptoc {

const unsigned char AT_COUNTRY_NAME[3] = {0x55, 0x04, 0x06};
const unsigned char AT_STATE_OR_PROVINCE_NAME[3] = {0x55, 0x04, 0x08};
const unsigned char AT_LOCALITY_NAME[3] = {0x55, 0x04, 0x07};
const unsigned char AT_ORGANIZATION_NAME[3] = {0x55, 0x04, 0x0a};
const unsigned char AT_ORGANIZATIONAL_UNIT_NAME[3] = {0x55, 0x04, 0x0b};
const unsigned char AT_COMMON_NAME[3] = {0x55, 0x04, 0x03};
const unsigned char AT_EMAIL_ADDRESS[9] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x01};

namespace {

// X.680's PrintableString: letters, digits, the space and ' ( ) + , - . / : = ?
bool printable(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case ' ':
        case '\'':
        case '(':
        case ')':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
        case ':':
        case '=':
        case '?':
            return true;
        default:
            return false;
    }
}

bool value_fits(int tag, const unsigned char *value, unsigned int n) {
    if (tag != VT_PRINTABLE_STRING && tag != VT_IA5_STRING) return false;
    for (unsigned int i = 0; i < n; ++i)
        if (tag == VT_PRINTABLE_STRING ? !printable(value[i]) : value[i] > 0x7f) return false;
    return true;
}

// The object identifier whose content bytes are given, when they are one.
ASN1_OBJECT *object_of(const unsigned char *content, unsigned int n) {
    if (!content || n == 0 || n > 127) return nullptr;  // a short-form length: ample for a type
    unsigned char der[2 + 127];
    der[0] = V_ASN1_OBJECT;
    der[1] = static_cast<unsigned char>(n);
    for (unsigned int i = 0; i < n; ++i) der[2 + i] = content[i];
    const unsigned char *p = der;
    ASN1_OBJECT *obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(n + 2));
    if (obj && p != der + n + 2) {
        ASN1_OBJECT_free(obj);
        return nullptr;
    }
    return obj;
}

}  // namespace

int C_CreateNameObject(NAME_OBJ *name) {
    if (!name) return E_INVALID_PARAMETER;
    *name = new (std::nothrow) NameObject;
    if (!*name) return E_ALLOC;
    (*name)->name = X509_NAME_new();
    if (!(*name)->name) {
        delete *name;
        *name = nullptr;
        return E_ALLOC;
    }
    return 0;
}

int C_AddNameAVA(NAME_OBJ name, const unsigned char *type, unsigned int typeLen, int valueTag,
                 const unsigned char *value, unsigned int valueLen) {
    if (!name || !value || valueLen == 0 || valueLen > static_cast<unsigned int>(INT_MAX))
        return E_INVALID_PARAMETER;
    ASN1_OBJECT *obj = object_of(type, typeLen);
    if (!obj) return E_INVALID_PARAMETER;
    int status = 0;
    if (!value_fits(valueTag, value, valueLen)) status = E_VALUE_TAG;
    // Appended at the end with set 0: an RDN of its own.
    else if (!X509_NAME_add_entry_by_OBJ(name->name, obj, valueTag, value,
                                         static_cast<int>(valueLen), -1, 0))
        status = E_ALLOC;
    ASN1_OBJECT_free(obj);
    return status;
}

int C_GetNameDER(NAME_OBJ name, unsigned char **der, unsigned int *len) {
    if (!name || !der || !len) return E_INVALID_PARAMETER;
    const unsigned char *encoding = nullptr;
    size_t n = 0;
    if (!X509_NAME_get0_der(name->name, &encoding, &n) || n > UINT_MAX) return E_INVALID_BER;
    *der = const_cast<unsigned char *>(encoding);
    *len = static_cast<unsigned int>(n);
    return 0;
}

void C_DestroyNameObject(NAME_OBJ *name) {
    if (!name || !*name) return;
    X509_NAME_free((*name)->name);
    delete *name;
    *name = nullptr;
}

}  // namespace cryptoc
