// The certificate kit's request side, as our code calls it: distinguished
// names built attribute by attribute, certificate extensions set from their
// DER, attributes carrying an extension request, PKCS #10 request objects
// signed with a key object's private key, and base64. OpenSSL 3 does the
// work (certc_name.cpp, certc_request.cpp, cryptoc_base64.cpp).
//
// Conventions are the kit's, as in cryptoc.h and certc.h: 0 is success,
// objects are created empty, set once and destroyed with their destroy
// function; what a get function hands out belongs to the object.
#pragma once

#include "platform/crypto/certc.h"

namespace cryptoc {

// Status numbers of the request side, beside certc.h's.
enum : int {
    E_VALUE_TAG = 0x711,       // a value its tag cannot carry (PrintableString, IA5String)
    E_NO_PRIVATE_KEY = 0x71e,  // signing without a private key
    E_NOT_SIGNED = 0x720,      // a request that was never signed has no DER
};

// Attribute types: the content bytes of their object identifiers.
extern const unsigned char AT_COUNTRY_NAME[3];              // 2.5.4.6
extern const unsigned char AT_STATE_OR_PROVINCE_NAME[3];    // 2.5.4.8
extern const unsigned char AT_LOCALITY_NAME[3];             // 2.5.4.7
extern const unsigned char AT_ORGANIZATION_NAME[3];         // 2.5.4.10
extern const unsigned char AT_ORGANIZATIONAL_UNIT_NAME[3];  // 2.5.4.11
extern const unsigned char AT_COMMON_NAME[3];               // 2.5.4.3
extern const unsigned char AT_EMAIL_ADDRESS[9];             // 1.2.840.113549.1.9.1

// The string types a name's values may have.
enum : int { VT_PRINTABLE_STRING = 0x13, VT_IA5_STRING = 0x16 };

// --- names ---

struct NameObject;
using NAME_OBJ = NameObject *;

int C_CreateNameObject(NAME_OBJ *name);
// Appends one attribute as a relative distinguished name of its own: the
// type's OID content bytes, the value's tag and its valueLen bytes. The
// value is checked against its tag, which is where OpenSSL would take any
// bytes: E_INVALID_PARAMETER for an empty value or a type that is no OID;
// E_VALUE_TAG for a PrintableString character outside A-Z a-z 0-9
// ' ( ) + , - . / : = ? and the space, an IA5String byte above 0x7f, or
// another tag.
int C_AddNameAVA(NAME_OBJ name, const unsigned char *type, unsigned int typeLen, int valueTag,
                 const unsigned char *value, unsigned int valueLen);
// The name's DER (the SEQUENCE of its RDNs, in the order they were added).
int C_GetNameDER(NAME_OBJ name, unsigned char **der, unsigned int *len);
void C_DestroyNameObject(NAME_OBJ *name);

// --- extensions and attributes ---

// The kinds of extensions object; only certificate extensions here.
enum : int { CT_CERT_EXTENSIONS = 1 };

struct ExtensionsObject;
using EXTENSIONS_OBJ = ExtensionsObject *;

int C_CreateExtensionsObject(EXTENSIONS_OBJ *ext, int kind, CERTC_CTX ctx);
// Sets the extensions from their DER: an Extensions SEQUENCE of one or more
// Extension, the whole of ber and nothing after it (E_INVALID_BER else).
int C_SetExtensionsObjectBER(EXTENSIONS_OBJ ext, const unsigned char *ber, unsigned int len);
void C_DestroyExtensionsObject(EXTENSIONS_OBJ *ext);

// A request's attributes.
struct AttributesObject;
using ATTRIBUTES_OBJ = AttributesObject *;

int C_CreateAttributesObject(ATTRIBUTES_OBJ *attrs);
// Puts a copy of the extensions into the attributes as the PKCS #9
// extension request (1.2.840.113549.1.9.14); there is one at most.
int C_AddExtensionRequest(ATTRIBUTES_OBJ attrs, EXTENSIONS_OBJ ext);
void C_DestroyAttributesObject(ATTRIBUTES_OBJ *attrs);

// --- PKCS #10 requests ---

struct Pkcs10Object;
using PKCS10_OBJ = Pkcs10Object *;

// What a request says; the objects are copied, the caller keeps its own.
struct PKCS10_FIELDS {
    unsigned int version;  // 0, the only one there is (v1)
    NAME_OBJ subjectName;
    ITEM publicKey;             // a SubjectPublicKeyInfo, DER, nothing after it
    ATTRIBUTES_OBJ attributes;  // NULL: none
};

int C_CreatePKCS10Object(CERTC_CTX ctx, PKCS10_OBJ *request);
// Sets the fields, once.
int C_SetPKCS10Fields(PKCS10_OBJ request, const PKCS10_FIELDS *fields);
// Signs the request with the private key of privateKey under the signature
// algorithm (AI_SHA1WithRSAEncryption: sha1WithRSAEncryption with NULL
// parameters). E_NO_PRIVATE_KEY without a key object; a key object that
// holds no private RSA key is refused as B_SignInit refuses it.
int C_SignCertRequest(PKCS10_OBJ request, B_KEY_OBJ privateKey, B_INFO_TYPE signature);
// The signed request's DER; E_NOT_SIGNED before it was signed.
int C_GetPKCS10DER(PKCS10_OBJ request, unsigned char **der, unsigned int *len);
void C_DestroyPKCS10Object(PKCS10_OBJ *request);

// --- base64 ---

// The length of the base64 text of n bytes (4 characters per 3 bytes, the
// last group padded), without a terminator.
constexpr unsigned long B_Base64Length(unsigned long n) {
    return (n + 2) / 3 * 4;
}
// in as base64 (RFC 4648's standard alphabet, "=" padding, no line breaks)
// into out, which has room for maxOut characters; no terminator is written.
// BE_OUTPUT_LEN when it does not fit.
int B_EncodeBase64(const unsigned char *in, unsigned int inLen, unsigned char *out,
                   unsigned int maxOut, unsigned int *outLen);

}  // namespace cryptoc
