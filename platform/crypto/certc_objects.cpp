// Certificate objects, list objects and the DER encoders.
#include "platform/crypto/certc_objects.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/crypto/certc.h"
#include "platform/crypto/cryptoc_library.h"

namespace cryptoc {

// Wraps certificates and lists of byte strings in objects, and builds DER elements from them. A
// certificate object starts empty and is filled once by C_SetCertBER; after that C_GetCertDER
// lends out its stored encoding. For nested DER, a caller encodes the parts, adds them to a list,
// which copies them, and has C_DEREncodeList wrap them in one constructed element. Certificate and
// list objects own their memory until destroyed, while the buffer from C_DEREncodeList passes to
// the caller.
int C_CreateCertObject(CERT_OBJ *cert, CERTC_CTX ctx) {
    if (!cert) return E_INVALID_PARAMETER;
    *cert = nullptr;
    if (!ctx) return E_INVALID_PARAMETER;
    *cert = new (std::nothrow) CertObject;
    if (!*cert) return E_ALLOC;
    (*cert)->ctx = ctx;
    return 0;
}

int C_SetCertBER(CERT_OBJ cert, const unsigned char *ber, unsigned int len) {
    // A filled object is refused, since replacing its encoding would invalidate pointers that
    // C_GetCertDER gave out.
    if (!cert || (!ber && len > 0) || cert->x509) return E_INVALID_PARAMETER;
    if (len == 0 || len > static_cast<unsigned int>(LONG_MAX)) return E_INVALID_BER;
    // Created beforehand because d2i_X509 fills an existing object and so keeps the library
    // context chosen here.
    X509 *x509 = X509_new_ex(library(), nullptr);
    if (!x509) return E_ALLOC;
    const unsigned char *p = ber;
    // d2i_X509 moves p past what it read. If it read 700 of 704 bytes, p stops short of ber + len
    // and the input is refused.
    if (!d2i_X509(&x509, &p, static_cast<long>(len)) || p != ber + len) {
        X509_free(x509);
        return E_INVALID_BER;
    }
    unsigned char *der = nullptr;
    // With der NULL, i2d_X509 allocates the buffer itself, which is why C_DestroyCertObject
    // releases it with OPENSSL_free.
    int n = i2d_X509(x509, &der);
    if (n <= 0) {
        X509_free(x509);
        return E_INVALID_BER;
    }
    cert->x509 = x509;
    cert->der = der;
    cert->len = static_cast<unsigned int>(n);
    return 0;
}

int C_GetCertDER(CERT_OBJ cert, unsigned char **der, unsigned int *len) {
    if (!cert || !der || !len || !cert->x509) return E_INVALID_PARAMETER;
    *der = cert->der;
    *len = cert->len;
    return 0;
}

void C_DestroyCertObject(CERT_OBJ *cert) {
    if (!cert || !*cert) return;
    OPENSSL_free((*cert)->der);
    X509_free((*cert)->x509);
    delete *cert;
    *cert = nullptr;
}

int C_CreateListObject(LIST_OBJ *list) {
    if (!list) return E_INVALID_PARAMETER;
    *list = new (std::nothrow) ListObject;
    return *list ? 0 : E_ALLOC;
}

int C_AddItemToList(LIST_OBJ list, const ITEM *item, unsigned int *index) {
    if (!list || !item || (!item->data && item->len > 0)) return E_INVALID_PARAMETER;
    // An empty item still gets one byte, because OPENSSL_malloc(0) returns NULL and would look
    // like a lack of memory.
    auto *copy = static_cast<unsigned char *>(OPENSSL_malloc(item->len ? item->len : 1));
    if (!copy) return E_ALLOC;
    if (item->len) memcpy(copy, item->data, item->len);
    try {
        list->items.push_back({copy, item->len});
    } catch (...) {
        // The push failed, so the list does not own the copy; it is cleared as it may hold key
        // material.
        OPENSSL_clear_free(copy, item->len);
        return E_ALLOC;
    }
    if (index) *index = static_cast<unsigned int>(list->items.size() - 1);
    return 0;
}

int C_GetListObjectCount(LIST_OBJ list, unsigned int *count) {
    if (!list || !count) return E_INVALID_PARAMETER;
    *count = static_cast<unsigned int>(list->items.size());
    return 0;
}

void C_DestroyListObject(LIST_OBJ *list) {
    if (!list || !*list) return;
    for (ITEM &item : (*list)->items) OPENSSL_clear_free(item.data, item.len);
    delete *list;
    *list = nullptr;
}

int C_DEREncodeTagAndValue(CERTC_CTX, int tag, unsigned char tagClass, const unsigned char *value,
                           unsigned int valueLen, unsigned int maxLen, unsigned char *out,
                           unsigned int *outLen) {
    // The limit of INT_MAX / 2 leaves room for the header, so the full size still fits in an int.
    if (!out || !outLen || (!value && valueLen > 0) || tag < 0 ||
        valueLen > static_cast<unsigned int>(INT_MAX / 2))
        return E_INVALID_PARAMETER;
    // Counts header and value: 3 bytes under tag 2 take 1 + 1 + 3 = 5, while 200 bytes need a
    // two-byte length and take 1 + 2 + 200 = 203.
    int size = ASN1_object_size(0, static_cast<int>(valueLen), tag);
    if (size <= 0) return E_INVALID_PARAMETER;
    if (static_cast<unsigned int>(size) > maxLen) return E_OUTPUT_LEN;
    unsigned char *p = out;
    // Writes the header and moves p behind it, where the value belongs.
    ASN1_put_object(&p, 0, static_cast<int>(valueLen), tag, tagClass);
    if (valueLen) memcpy(p, value, valueLen);
    *outLen = static_cast<unsigned int>(size);
    return 0;
}

int C_DEREncodeList(CERTC_CTX, int tag, unsigned char tagClass, LIST_OBJ list, unsigned char **der,
                    unsigned int *derLen) {
    if (!list || !der || !derLen || tag < 0) return E_INVALID_PARAMETER;
    size_t content = 0;
    for (const ITEM &item : list->items) {
        content += item.len;
        if (content > static_cast<size_t>(INT_MAX / 2)) return E_INVALID_PARAMETER;
    }
    // Items of 5 and 203 bytes make 208 bytes of content; a tag byte and a two-byte length bring
    // the size to 211. An empty list gives a bare header of 2 bytes for a SEQUENCE.
    int size = ASN1_object_size(1, static_cast<int>(content), tag);
    if (size <= 0) return E_INVALID_PARAMETER;
    // Plain malloc, because the caller releases the buffer with free.
    auto *buf = static_cast<unsigned char *>(malloc(static_cast<size_t>(size)));
    if (!buf) return E_ALLOC;
    unsigned char *p = buf;
    ASN1_put_object(&p, 1, static_cast<int>(content), tag, tagClass);
    for (const ITEM &item : list->items) {
        if (item.len) memcpy(p, item.data, item.len);
        p += item.len;
    }
    *der = buf;
    *derLen = static_cast<unsigned int>(size);
    return 0;
}

}  // namespace cryptoc
