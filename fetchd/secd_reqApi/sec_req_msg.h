/* The security daemon's request and reply datagrams: the two headers, the
 * request types, the result values, and the payload of every type. All
 * integers are 32-bit little-endian; texts are NUL-padded within their
 * width, and a text that fills its field has no NUL at all. */
#ifndef FETCHD_SECD_REQAPI_SEC_REQ_MSG_H
#define FETCHD_SECD_REQAPI_SEC_REQ_MSG_H

#include <stdint.h>

#include "lib4619/common/api.h"

L4619_BEGIN_DECLS

/* Request types; a reply carries its request's type. */
enum SecReqType {
    SEC_REQ_UNKNOWN = 0,
    SEC_REQ_SET_MODE = 1,
    SEC_REQ_CTL_UPDATE = 2,
    SEC_REQ_CTL_DELETE = 3,
    SEC_REQ_LOOKUP_SRVR = 4,
    SEC_REQ_VERIFY_FILE = 5,
    SEC_REQ_CTL_INFO = 6,
    SEC_REQ_CERT_INFO = 7,
    SEC_REQ_ADD_ENTITY = 8,
    SEC_REQ_DEL_ENTITY = 9,
    SEC_REQ_CTL_ITEM = 10,
    SEC_REQ_ENRL_CLEAR = 11,
    SEC_REQ_ENRL_SET = 12,
    SEC_REQ_ENRL_GET = 13,
    SEC_REQ_ENRL_START = 14,
    SEC_REQ_ENRL_CANCEL = 15,
    SEC_REQ_ENRL_STATUS = 16,
    SEC_REQ_RAND_BYTES = 17,
    SEC_REQ_SERVER_SOCKET_LISTEN = 18,
    SEC_REQ_SERVER_SOCKET_CLOSE = 19,
    SEC_REQ_MIDLET_VERIFY = 21
};

/* A reply's status (its low byte) and the result words of the replies. */
enum SecResult {
    SEC_RESULT_OK = 0,
    SEC_RESULT_FAILED = 1, /* also every local failure of the client */
    SEC_RESULT_WAITING = 2,
    SEC_RESULT_ABORTED = 3,
    SEC_RESULT_CTL_FAILED_NO_CTL = 4, /* update failed, no earlier trust list */
    SEC_RESULT_CTL_FAILED = 5,        /* update failed, the earlier list stays */
    SEC_RESULT_CTL_OK_INITIAL = 6,    /* the first trust list was installed */
    SEC_RESULT_CTL_OK = 7,            /* fetched, no change */
    SEC_RESULT_CTL_UPDATED = 8,       /* fetched and changed */
    SEC_RESULT_SECURE = 9,            /* the server is in the trust list */
    SEC_RESULT_NONSECURE = 10,        /* plain files only */
    SEC_RESULT_NOT_FOUND = 11,
    SEC_RESULT_VFY_SUCCESS = 12,
    SEC_RESULT_VFY_FAILED = 13,
    SEC_RESULT_VFY_DECR_SUCCESS = 14,
    SEC_RESULT_FILE_NOT_ENCR = 15,
    SEC_RESULT_PKEY_MISMATCH = 16,
    SEC_RESULT_DECR_FAILED = 17,
    SEC_RESULT_COUNT = 18
};

/* What a looked-up server is to the handset. */
enum SecServerType {
    SEC_SRVR_TFTP = 1,
    SEC_SRVR_TVN = 2,  /* call-control server */
    SEC_SRVR_RMTF = 3, /* branch-office fallback call control */
    SEC_SRVR_ENRL = 4, /* certificate enrolment server */
    SEC_SRVR_HTTPS = 5
};

enum {
    SEC_REQ_HEADER_SIZE = 16,
    SEC_REP_HEADER_SIZE = 84,
    SEC_ERR_DESC_LEN = 64,
    SEC_SRVR_NAME_LEN = 64,
    SEC_FILE_PATH_LEN = 128,
    SEC_SIGNATURE_MAX = 512,
    SEC_CTL_ITEM_SIZE = 368,
    SEC_CTL_ITEM_MAX_INDEX = 100
};

typedef struct SecReqHeader {
    int32_t type;    /* SecReqType */
    int32_t reqId;   /* (pid & 0xffff) << 14 | sequence 1..9999 */
    int32_t clntPid; /* the client's pid */
    int32_t maxSec;  /* how long the client waits; 0: without limit */
} SecReqHeader;

typedef struct SecRepHeader {
    int32_t type;       /* the request's type in its low byte */
    int32_t reqId;      /* the request's reqId */
    int32_t status;     /* SecResult in its low byte */
    int32_t errCode;    /* SecErrCode */
    int32_t subErrCode; /* named by errCode's table */
    char errDesc[SEC_ERR_DESC_LEN];
} SecRepHeader;

/* Requests, whole datagrams. Types 2, 3, 6, 11, 15 and 16 are the header
 * alone. */

typedef struct SecSetModeReq {
    SecReqHeader hdr;
    int32_t mode; /* 0 none, 1 authenticated, 2 encrypted */
} SecSetModeReq;

typedef struct SecLookupSrvrReq {
    SecReqHeader hdr;
    int32_t srvrType; /* SecServerType */
    char srvrName[SEC_SRVR_NAME_LEN];
} SecLookupSrvrReq;

typedef struct SecVerifyFileReq {
    SecReqHeader hdr;
    char filePath[SEC_FILE_PATH_LEN];
    char expectedName[SEC_FILE_PATH_LEN];
    int32_t expectEncr; /* 1: the file should be encrypted */
} SecVerifyFileReq;

typedef struct SecCertInfoReq {
    SecReqHeader hdr;
    int32_t certType; /* 0 the manufacturing certificate, 1 the locally signed one */
} SecCertInfoReq;

typedef struct SecAddEntityReq {
    SecReqHeader hdr;
    int32_t entityType;
    char ipAddr[20];
    char dnsName[64];
    char certFile[128];
    int32_t hashPresent;
    uint8_t certHash[16];
    int32_t persist;
} SecAddEntityReq;

typedef struct SecDelEntityReq {
    SecReqHeader hdr;
    int32_t entityType;
    char ipAddr[20]; /* empty: every entity of the type */
} SecDelEntityReq;

/* CTL_ITEM, ENRL_GET and RAND_BYTES requests: the header and one word. */
typedef struct SecIndexReq {
    SecReqHeader hdr;
    int32_t index; /* item index, enrolment index, number of bytes */
} SecIndexReq;

typedef struct SecEnrlSetReq {
    SecReqHeader hdr;
    char ipAddr[20];
    char dnsName[64];
    int32_t port;
    int32_t priority;
    uint8_t reserved[4]; /* the request is 112 bytes */
} SecEnrlSetReq;

typedef struct SecEnrlStartReq {
    SecReqHeader hdr;
    int32_t authMode;
    int32_t initReason;
    uint8_t authStr[64]; /* a secret: never printed */
} SecEnrlStartReq;

typedef struct SecMidletVerifyReq {
    SecReqHeader hdr;
    char filePath[SEC_FILE_PATH_LEN];
    uint8_t signature[SEC_SIGNATURE_MAX];
    int32_t sigLen; /* 1..512 */
} SecMidletVerifyReq;

/* Replies, whole datagrams. CTL_DELETE's is the header alone. */

typedef struct SecCtlUpdateRep {
    SecRepHeader hdr;
    int32_t updateResult; /* SecResult 4..8 */
} SecCtlUpdateRep;

typedef struct SecLookupSrvrRep {
    SecRepHeader hdr;
    int32_t srvrType;
    char srvrName[SEC_SRVR_NAME_LEN];
    int32_t lookupResult; /* 9, 10 or 11 */
} SecLookupSrvrRep;

typedef struct SecVerifyFileRep {
    SecRepHeader hdr;
    char filePath[SEC_FILE_PATH_LEN];
    char expectedName[SEC_FILE_PATH_LEN];
    int32_t vfyResult; /* 12..17 */
} SecVerifyFileRep;

typedef struct SecCtlInfoRep {
    SecRepHeader hdr;
    int32_t hasCtl;
    int32_t isValid;
    int32_t entries;
    uint8_t hash[20];
    int32_t hashLen;
    uint8_t signer[80];
    int32_t signerLen;
    uint8_t issuer[64];
    int32_t issuerLen;
    uint8_t serial[32];
    int32_t serialLen;
    uint32_t timestamp;
} SecCtlInfoRep;

typedef struct SecCertInfoRep {
    SecRepHeader hdr;
    int32_t certType;
    int32_t hasCert;
    int32_t isValid;
    uint8_t hash[20];
    int32_t hashLen;
    uint8_t subject[80];
    int32_t subjectLen;
    uint8_t issuer[80];
    int32_t issuerLen;
    uint8_t serial[32];
    int32_t serialLen;
    uint32_t notBefore; /* seconds, UTC */
    uint32_t notAfter;
} SecCertInfoRep;

/* One entry of the trust list, as secReq_getCTLItem hands it out. */
typedef struct SecCtlItem {
    int32_t itemIndex;
    int32_t hasItem;
    int32_t itemType;
    char ipAddr[32];
    char dnsName[64];
    int32_t hasCert;
    uint8_t certData[256]; /* never printed */
} SecCtlItem;

typedef struct SecCtlItemRep {
    SecRepHeader hdr;
    SecCtlItem item;
} SecCtlItemRep;

typedef struct SecEnrlGetRep {
    SecRepHeader hdr;
    int32_t index;
    char ipAddr[20];
    char dnsName[64];
    int32_t port;
    int32_t priority;
    int32_t valid;
} SecEnrlGetRep;

typedef struct SecEnrlStatusRep {
    SecRepHeader hdr;
    char ipAddr[20];
    int32_t status;    /* enrolment status, 0..18 */
    int32_t endReason; /* -1, 0 or 1 */
} SecEnrlStatusRep;

typedef struct SecRandBytesRep {
    SecRepHeader hdr;
    int32_t numBytes;
    uint8_t bytes[256]; /* never printed */
} SecRandBytesRep;

/* The MIDlet check echoes the request's path, signature and length before
 * its result word. */
typedef struct SecMidletVerifyRep {
    SecRepHeader hdr;
    char filePath[SEC_FILE_PATH_LEN];
    uint8_t signature[SEC_SIGNATURE_MAX];
    int32_t sigLen;
    int32_t vfyResult;
} SecMidletVerifyRep;

L4619_END_DECLS

/* Every size and offset the daemon relies on, for the host and the handset. */
#ifdef __cplusplus
#include <cstddef>
#define SEC_REQ_ASSERT static_assert
#else
#include <stddef.h>
#define SEC_REQ_ASSERT _Static_assert
#endif

SEC_REQ_ASSERT(sizeof(SecReqHeader) == 16, "SecReqHeader");
SEC_REQ_ASSERT(offsetof(SecReqHeader, reqId) == 4, "reqId");
SEC_REQ_ASSERT(offsetof(SecReqHeader, clntPid) == 8, "clntPid");
SEC_REQ_ASSERT(offsetof(SecReqHeader, maxSec) == 12, "maxSec");
SEC_REQ_ASSERT(sizeof(SecRepHeader) == 84, "SecRepHeader");
SEC_REQ_ASSERT(offsetof(SecRepHeader, reqId) == 4, "reqId");
SEC_REQ_ASSERT(offsetof(SecRepHeader, status) == 8, "status");
SEC_REQ_ASSERT(offsetof(SecRepHeader, errCode) == 12, "errCode");
SEC_REQ_ASSERT(offsetof(SecRepHeader, subErrCode) == 16, "subErrCode");
SEC_REQ_ASSERT(offsetof(SecRepHeader, errDesc) == 20, "errDesc");

SEC_REQ_ASSERT(sizeof(SecSetModeReq) == 20, "SET_MODE");
SEC_REQ_ASSERT(offsetof(SecSetModeReq, mode) == 16, "mode");
SEC_REQ_ASSERT(sizeof(SecLookupSrvrReq) == 84, "LOOKUP_SRVR");
SEC_REQ_ASSERT(offsetof(SecLookupSrvrReq, srvrType) == 16, "srvrType");
SEC_REQ_ASSERT(offsetof(SecLookupSrvrReq, srvrName) == 20, "srvrName");
SEC_REQ_ASSERT(sizeof(SecVerifyFileReq) == 276, "VERIFY_FILE");
SEC_REQ_ASSERT(offsetof(SecVerifyFileReq, filePath) == 16, "filePath");
SEC_REQ_ASSERT(offsetof(SecVerifyFileReq, expectedName) == 144, "expectedName");
SEC_REQ_ASSERT(offsetof(SecVerifyFileReq, expectEncr) == 272, "expectEncr");
SEC_REQ_ASSERT(sizeof(SecCertInfoReq) == 20, "CERT_INFO");
SEC_REQ_ASSERT(sizeof(SecAddEntityReq) == 256, "ADD_ENTITY");
SEC_REQ_ASSERT(offsetof(SecAddEntityReq, entityType) == 16, "entityType");
SEC_REQ_ASSERT(offsetof(SecAddEntityReq, ipAddr) == 20, "ipAddr");
SEC_REQ_ASSERT(offsetof(SecAddEntityReq, dnsName) == 40, "dnsName");
SEC_REQ_ASSERT(offsetof(SecAddEntityReq, certFile) == 104, "certFile");
SEC_REQ_ASSERT(offsetof(SecAddEntityReq, hashPresent) == 232, "hashPresent");
SEC_REQ_ASSERT(offsetof(SecAddEntityReq, certHash) == 236, "certHash");
SEC_REQ_ASSERT(offsetof(SecAddEntityReq, persist) == 252, "persist");
SEC_REQ_ASSERT(sizeof(SecDelEntityReq) == 40, "DEL_ENTITY");
SEC_REQ_ASSERT(offsetof(SecDelEntityReq, ipAddr) == 20, "ipAddr");
SEC_REQ_ASSERT(sizeof(SecIndexReq) == 20, "CTL_ITEM, ENRL_GET, RAND_BYTES");
SEC_REQ_ASSERT(offsetof(SecIndexReq, index) == 16, "index");
SEC_REQ_ASSERT(sizeof(SecEnrlSetReq) == 112, "ENRL_SET");
SEC_REQ_ASSERT(offsetof(SecEnrlSetReq, dnsName) == 36, "dnsName");
SEC_REQ_ASSERT(offsetof(SecEnrlSetReq, port) == 100, "port");
SEC_REQ_ASSERT(offsetof(SecEnrlSetReq, priority) == 104, "priority");
SEC_REQ_ASSERT(sizeof(SecEnrlStartReq) == 88, "ENRL_START");
SEC_REQ_ASSERT(offsetof(SecEnrlStartReq, initReason) == 20, "initReason");
SEC_REQ_ASSERT(offsetof(SecEnrlStartReq, authStr) == 24, "authStr");
SEC_REQ_ASSERT(sizeof(SecMidletVerifyReq) == 660, "MIDLET_VERIFY");
SEC_REQ_ASSERT(offsetof(SecMidletVerifyReq, signature) == 144, "signature");
SEC_REQ_ASSERT(offsetof(SecMidletVerifyReq, sigLen) == 656, "sigLen");

SEC_REQ_ASSERT(sizeof(SecCtlUpdateRep) == 88, "CTL_UPDATE reply");
SEC_REQ_ASSERT(offsetof(SecCtlUpdateRep, updateResult) == 84, "updateResult");
SEC_REQ_ASSERT(sizeof(SecLookupSrvrRep) == 156, "LOOKUP_SRVR reply");
SEC_REQ_ASSERT(offsetof(SecLookupSrvrRep, srvrName) == 88, "srvrName");
SEC_REQ_ASSERT(offsetof(SecLookupSrvrRep, lookupResult) == 152, "lookupResult");
SEC_REQ_ASSERT(sizeof(SecVerifyFileRep) == 344, "VERIFY_FILE reply");
SEC_REQ_ASSERT(offsetof(SecVerifyFileRep, expectedName) == 212, "expectedName");
SEC_REQ_ASSERT(offsetof(SecVerifyFileRep, vfyResult) == 340, "vfyResult");
SEC_REQ_ASSERT(sizeof(SecCtlInfoRep) == 312, "CTL_INFO reply");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, hash) == 96, "hash");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, hashLen) == 116, "hashLen");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, signer) == 120, "signer");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, signerLen) == 200, "signerLen");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, issuer) == 204, "issuer");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, issuerLen) == 268, "issuerLen");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, serial) == 272, "serial");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, serialLen) == 304, "serialLen");
SEC_REQ_ASSERT(offsetof(SecCtlInfoRep, timestamp) == 308, "timestamp");
SEC_REQ_ASSERT(sizeof(SecCertInfoRep) == 332, "CERT_INFO reply");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, subject) == 120, "subject");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, subjectLen) == 200, "subjectLen");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, issuer) == 204, "issuer");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, issuerLen) == 284, "issuerLen");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, serial) == 288, "serial");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, serialLen) == 320, "serialLen");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, notBefore) == 324, "notBefore");
SEC_REQ_ASSERT(offsetof(SecCertInfoRep, notAfter) == 328, "notAfter");
SEC_REQ_ASSERT(sizeof(SecCtlItem) == 368, "SecCtlItem");
SEC_REQ_ASSERT(offsetof(SecCtlItem, hasItem) == 4, "hasItem");
SEC_REQ_ASSERT(offsetof(SecCtlItem, itemType) == 8, "itemType");
SEC_REQ_ASSERT(offsetof(SecCtlItem, ipAddr) == 12, "ipAddr");
SEC_REQ_ASSERT(offsetof(SecCtlItem, dnsName) == 44, "dnsName");
SEC_REQ_ASSERT(offsetof(SecCtlItem, hasCert) == 108, "hasCert");
SEC_REQ_ASSERT(offsetof(SecCtlItem, certData) == 112, "certData");
SEC_REQ_ASSERT(sizeof(SecCtlItemRep) == 452, "CTL_ITEM reply");
SEC_REQ_ASSERT(sizeof(SecEnrlGetRep) == 184, "ENRL_GET reply");
SEC_REQ_ASSERT(offsetof(SecEnrlGetRep, dnsName) == 108, "dnsName");
SEC_REQ_ASSERT(offsetof(SecEnrlGetRep, port) == 172, "port");
SEC_REQ_ASSERT(offsetof(SecEnrlGetRep, valid) == 180, "valid");
SEC_REQ_ASSERT(sizeof(SecEnrlStatusRep) == 112, "ENRL_STATUS reply");
SEC_REQ_ASSERT(offsetof(SecEnrlStatusRep, status) == 104, "status");
SEC_REQ_ASSERT(offsetof(SecEnrlStatusRep, endReason) == 108, "endReason");
SEC_REQ_ASSERT(sizeof(SecRandBytesRep) == 344, "RAND_BYTES reply");
SEC_REQ_ASSERT(offsetof(SecRandBytesRep, bytes) == 88, "bytes");
SEC_REQ_ASSERT(sizeof(SecMidletVerifyRep) == 732, "MIDLET_VERIFY reply");
SEC_REQ_ASSERT(offsetof(SecMidletVerifyRep, vfyResult) == 728, "vfyResult");

#undef SEC_REQ_ASSERT

#endif
