/* What the library and the configuration manager say to each other over the
 * configuration manager's stream socket, and the class-64 event codes that
 * announce configuration and status changes to every process. */
#ifndef LIB4619_CONFIG_CFGMGR_H
#define LIB4619_CONFIG_CFGMGR_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Word 2 of a class-64 event, and the event word of a change notice. */
typedef enum ConfigEventCode {
    CFG_EVT_OTHER_PROFILE = 0,    /* a network profile other than the selected one (notice only) */
    CFG_EVT_WLAN_PROFILE = 2,     /* argument: the profile number */
    CFG_EVT_SELECTED_PROFILE = 3, /* the selected network profile */
    CFG_EVT_ZELP = 4,
    CFG_EVT_MISC = 5,
    CFG_EVT_SYSLOG = 7, /* trace levels */
    CFG_EVT_UI = 8,
    CFG_EVT_URL = 9,
    CFG_EVT_SECURITY = 10,
    CFG_EVT_NETWORK_SETTINGS = 11, /* the wireless network record (type-2 notice) */
    CFG_EVT_NETWORK_RESET = 12,    /* event only, one word */
    CFG_EVT_USB = 13,
    CFG_EVT_TFTP_STATUS = 14, /* event of one word */
    CFG_EVT_SELECTED_PROFILE_STATUS = 15,
    CFG_EVT_SET_RTP_OUT = 16,     /* flag requests, announced as CFG_EVT_STATUS_FLAGS */
    CFG_EVT_SET_RTP_IN = 17,
    CFG_EVT_SET_CALL_ACTIVE = 18,
    CFG_EVT_STATUS_FLAGS = 19, /* value: the whole flags word */
    CFG_EVT_RTP_STREAMS = 20,
    CFG_EVT_DSP_CHANNELS = 21,
    CFG_EVT_UI_ACTIVE = 22,
    CFG_EVT_TOS_VALUE = 23,
    CFG_EVT_DSP_ACTIVE = 24,
    CFG_EVT_GLOBAL_MODE = 25,
    CFG_EVT_DPM_DISABLE = 26, /* value: the whole mask */
    CFG_EVT_DTIM_PERIOD = 28,
    CFG_EVT_AP_NAME = 29, /* event of one word */
    CFG_EVT_PRESERVE_SYSLOG = 30,
    CFG_EVT_SIGNAL_STRENGTH = 31,
    CFG_EVT_CFG_DECRYPT = 33,
    CFG_EVT_SET_VAD = 35,
    CFG_EVT_TRY_ROAMING = 36,
    CFG_EVT_WAVELINK = 37,
    CFG_EVT_SET_MULTICAST = 38,
    CFG_EVT_SERVICES = 39
} ConfigEventCode;

typedef enum CfgMgrMessageType {
    CFGMGR_MSG_CONFIG_CHANGED = 1,
    CFGMGR_MSG_NETWORK_CHANGED = 2,
    CFGMGR_MSG_EXPORT = 3,
    CFGMGR_MSG_IMPORT = 4,
    CFGMGR_MSG_RESET = 5,
    CFGMGR_MSG_REPLY = 7,
    CFGMGR_MSG_EXPORT_XML = 8,
    CFGMGR_MSG_IMPORT_XML = 9
} CfgMgrMessageType;

/* Reset kinds of a CFGMGR_MSG_RESET request. */
enum { CFGMGR_RESET_FACTORY = 0, CFGMGR_RESET_NETWORK = 1, CFGMGR_RESET_USER = 2 };

/* Payload of the notices (types 1 and 2). */
typedef struct CfgMgrNotice {
    int32_t event;  /* ConfigEventCode */
    int32_t hasArg; /* 0 or 1 */
    int32_t arg;
    int32_t reserved;
} CfgMgrNotice;

/* Payload of the export and import requests (types 3, 4, 8, 9). */
typedef struct CfgMgrFileRequest {
    char text[128]; /* empty for the XML variants */
    char path[128];
} CfgMgrFileRequest;

enum { CFGMGR_MAX_PAYLOAD = 256 };

/* One request or notice: type, payload length, then len payload bytes; only
 * the first 8 + len bytes go on the wire. */
typedef struct CfgMgrMessage {
    int32_t type; /* CfgMgrMessageType */
    int32_t len;
    union {
        CfgMgrNotice notice;
        CfgMgrFileRequest file;
        int32_t resetKind;
        uint8_t bytes[CFGMGR_MAX_PAYLOAD];
    } payload;
} CfgMgrMessage;

/* The configuration manager's answer to a request that wants one. */
typedef struct CfgMgrReply {
    int32_t type;   /* CFGMGR_MSG_REPLY */
    int32_t len;    /* 4 */
    int32_t result; /* 0 success, -1 failure (which also ends the connection) */
} CfgMgrReply;

#ifdef __cplusplus
}
#endif

static_assert(sizeof(CfgMgrNotice) == 16, "CfgMgrNotice layout");
static_assert(offsetof(CfgMgrNotice, hasArg) == 4, "CfgMgrNotice layout");
static_assert(offsetof(CfgMgrNotice, arg) == 8, "CfgMgrNotice layout");
static_assert(offsetof(CfgMgrNotice, reserved) == 12, "CfgMgrNotice layout");
static_assert(sizeof(CfgMgrFileRequest) == 256, "CfgMgrFileRequest layout");
static_assert(offsetof(CfgMgrFileRequest, path) == 128, "CfgMgrFileRequest layout");
static_assert(sizeof(CfgMgrMessage) == 8 + CFGMGR_MAX_PAYLOAD, "CfgMgrMessage layout");
static_assert(offsetof(CfgMgrMessage, len) == 4, "CfgMgrMessage layout");
static_assert(offsetof(CfgMgrMessage, payload) == 8, "CfgMgrMessage layout");
static_assert(sizeof(CfgMgrReply) == 12, "CfgMgrReply layout");
static_assert(offsetof(CfgMgrReply, len) == 4, "CfgMgrReply layout");
static_assert(offsetof(CfgMgrReply, result) == 8, "CfgMgrReply layout");

#endif
