/*
 * libprobe: device search and device access.
 *
 * Search sends one query on the loopback-by-default search address and lays
 * every answer out as a 532-byte ProbeSearchRecord. Access calls work on a
 * login handle: a TCP session with the device that lives until ProbeLogout,
 * until the device drops it (a reboot does) or until a call fails on it.
 *
 * Every call may run on any thread at the same time as any other. Calls on one
 * handle are served one after the other.
 *
 * Results: 1 for success and 0 for failure, except ProbeLogin (a handle or 0)
 * and the search (nonzero when the search ran).
 */
#ifndef FW_LIBPROBE_H
#define FW_LIBPROBE_H

#ifdef __cplusplus
extern "C" {
#endif

#define PROBE_API __attribute__((visibility("default")))

/*
 * ProbeSearchRecord: 532 bytes per answering device, little-endian. Texts are
 * NUL-padded inside their field and always keep at least one NUL. Bytes not
 * listed are zero.
 */
enum {
    PROBE_RECORD_SIZE = 532,
    PROBE_MAX_RECORDS = 1024,

    PROBE_SR_IP = 0, /* char[16] device address, dotted */
    PROBE_SR_IP_SIZE = 16,
    PROBE_SR_TCP_PORT = 16,    /* u16 port of the access protocol */
    PROBE_SR_SUBNET_MASK = 20, /* char[16] */
    PROBE_SR_SUBNET_MASK_SIZE = 16,
    PROBE_SR_GATEWAY = 36, /* char[16] */
    PROBE_SR_GATEWAY_SIZE = 16,
    PROBE_SR_MAC = 52, /* char[40] MAC text as the device reports it */
    PROBE_SR_MAC_SIZE = 40,
    PROBE_SR_DEVICE_TYPE = 92, /* char[32] */
    PROBE_SR_DEVICE_TYPE_SIZE = 32,
    PROBE_SR_CUSTOMER_CODE = 124, /* char[8] customer code of the firmware */
    PROBE_SR_CUSTOMER_CODE_SIZE = 8,
    PROBE_SR_CAPABILITY = 132, /* u8 capability bits */
    PROBE_SR_DNS1 = 136,       /* char[16] */
    PROBE_SR_DNS1_SIZE = 16,
    PROBE_SR_DNS2 = 152, /* char[16] */
    PROBE_SR_DNS2_SIZE = 16,
    PROBE_SR_MODEL = 168, /* char[128] */
    PROBE_SR_MODEL_SIZE = 128,
    PROBE_SR_CLOUD_ID = 296, /* char[64] */
    PROBE_SR_CLOUD_ID_SIZE = 64,
    PROBE_SR_VERSION = 360, /* char[32] software version */
    PROBE_SR_VERSION_SIZE = 32,
    PROBE_SR_DEVICE_CLASS = 392, /* i32: 0 IP camera, other values recorder */
    PROBE_SR_DEVICE_TIME = 396,  /* char[32] */
    PROBE_SR_DEVICE_TIME_SIZE = 32,
    PROBE_SR_RELEASE_TIME = 428, /* char[32] */
    PROBE_SR_RELEASE_TIME_SIZE = 32,
    PROBE_SR_START_TIME = 460, /* char[32] */
    PROBE_SR_START_TIME_SIZE = 32,
    PROBE_SR_DHCP_MODE = 492,     /* u8: 1 on, 2 off */
    PROBE_SR_HTTP_PORT = 496,     /* u16 */
    PROBE_SR_ONVIF_PORT = 500,    /* i32: 0 none, else the port in the low 16 bits */
    PROBE_SR_ACTIVATION = 504,    /* i32: bit 0 activation supported, bit 1 activated */
    PROBE_SR_PASSWORD_RULE = 508, /* u8: 1 activation under the password rule */
    PROBE_SR_SDK_FLAG = 509,      /* u8: bit 0 security questions, bit 1 recovery mail */
    PROBE_SR_LOCAL_IP = 516,      /* char[16] local address the answer arrived on */
    PROBE_SR_LOCAL_IP_SIZE = 16
};

/* The 54-byte output of ProbeLogin. */
enum {
    PROBE_LOGIN_INFO_SIZE = 54,
    PROBE_LI_SERIAL = 0, /* char[48] serial number text */
    PROBE_LI_SERIAL_SIZE = 48,
    PROBE_LI_CHANNELS = 48,     /* u8 number of video channels */
    PROBE_LI_DEVICE_CLASS = 49, /* u8: 0 IP camera, 1 recorder */
    PROBE_LI_TCP_PORT = 50,     /* u16 */
    PROBE_LI_HTTP_PORT = 52     /* u16 */
};

/* Login error codes in ProbeLogin's error. */
enum {
    PROBE_ERR_PASSWORD = 1,
    PROBE_ERR_NO_USER = 2,
    PROBE_ERR_TIMEOUT = 3,
    PROBE_ERR_REPEAT = 4,
    PROBE_ERR_LOCKED = 5,
    PROBE_ERR_BLACKLIST = 6,
    PROBE_ERR_BUSY = 7,
    PROBE_ERR_CONNECT = 9,
    PROBE_ERR_OTHER = 11
};

/*
 * Configuration records of ProbeGetConfig and ProbeSetConfig. A get needs a
 * buffer of at least the record's size; a set passes exactly that size. Bytes
 * not listed belong to the device and are to be written back as read.
 */
enum {
    PROBE_CFG_PORTS = 81,
    PROBE_CFG_PORTS_SIZE = 772,
    PROBE_CFG_PORTS_HTTP = 68, /* i32 HTTP port */
    PROBE_CFG_PORTS_TCP = 72,  /* i32 TCP (access and media) port */

    PROBE_CFG_RTSP = 155,
    PROBE_CFG_RTSP_SIZE = 260,
    PROBE_CFG_RTSP_PORT = 0, /* u16 RTSP port */

    PROBE_CFG_MODEL = 191,
    PROBE_CFG_MODEL_SIZE = 324,
    PROBE_CFG_MODEL_FLAGS = 0, /* u32, bit 0: the model text is valid */
    PROBE_CFG_MODEL_TEXT = 4,  /* char[320] model text */
    PROBE_CFG_MODEL_TEXT_SIZE = 320
};

/*
 * User table of ProbeGetUsers: a buffer of PROBE_USER_TABLE_SIZE bytes holding
 * PROBE_USER_COUNT entries from PROBE_USER_TABLE_FIRST on. Unused entries have
 * an empty name. The device never hands out passwords: the password field of a
 * read entry is zero.
 */
enum {
    PROBE_USER_TABLE_SIZE = 783856,
    PROBE_USER_TABLE_FIRST = 114796,
    PROBE_USER_COUNT = 50,
    PROBE_USER_ENTRY_SIZE = 3344,
    PROBE_UE_FLAGS = 0, /* u32, bit 0: entry in use */
    PROBE_UE_GROUP = 4, /* u32: 0 administrators, 1 users */
    PROBE_UE_NAME = 8,  /* char[96] */
    PROBE_UE_NAME_SIZE = 96,
    PROBE_UE_PASSWORD = 104, /* char[96] */
    PROBE_UE_PASSWORD_SIZE = 96,
    PROBE_UE_RIGHTS = 200, /* u8[64] right bits; the rest of the entry is the device's */
    PROBE_UE_RIGHTS_SIZE = 64
};

/* Operation of ProbeModifyUser: new password; the old entry carries the old one. */
#define PROBE_USER_OP_CHANGE_PASSWORD 6
/* Info item of ProbeGetInfoText: the version text, "<version> Build:<date>". */
#define PROBE_INFO_VERSION 50
/* ProbeRestoreDefaults flag: keep the network settings and user accounts. */
#define PROBE_DEFAULTS_KEEP_NETWORK 0x80000000u

/* Prepares the library; reserved and owner are not used. Returns 1. */
PROBE_API int ProbeInit(void* reserved, void* owner);

/* Keeps the customer id text (at most 1499 bytes), sent with every search. */
PROBE_API int SDK_SetCustomer(const char* customerId);

/*
 * Searches the search address (FW_PROBE_SEARCH_ADDR, default 127.255.255.255)
 * and port (FW_PROBE_SEARCH_PORT). Writes at most bufferSize / 532 records and
 * never more than 1024. rounds: how many times the query is sent, 250 ms
 * apart, so a lost datagram costs no device (1 to 5). Listens for timeoutMs
 * (at most 60000), so every device that answers within it is written; ends
 * sooner only when the buffer is full. A device that answers several rounds on one
 * interface is written once; one that answers on two interfaces gets two records. Returns 1 with
 * *count records, 0 when no search could run.
 */
PROBE_API int SDK_SearchDevices_v1_v3_MultiEth(void* records, int bufferSize, int* count,
                                               int rounds, int timeoutMs);

/*
 * Logs in to the device at address:tcpPort. loginInfo (may be NULL) receives
 * PROBE_LOGIN_INFO_SIZE bytes. *error is set to 0 on success, else to a
 * PROBE_ERR_ code. noKey is 1 when the caller knows the device gives no
 * password key; key and keyAgain are the device's password key (the first one
 * that is not NULL is used) or NULL. A login without a key is made when
 * neither is given. Returns the handle, or 0.
 */
PROBE_API int ProbeLogin(const char* address, unsigned short tcpPort, const char* user,
                         const char* password, void* loginInfo, int* error, int reserved, int noKey,
                         const char* key, const char* keyAgain);

/* The calling thread's last login error, which it then forgets. */
PROBE_API int ProbeLoginFailed(void);

/* Ends the session. 1 when the handle was live; 0 and released handles give 0. */
PROBE_API int ProbeLogout(int handle);

/* 1 when the device accepted; it then drops every session and is away for a while. */
PROBE_API int ProbeReboot(int handle);

/* Restores default settings (flags: PROBE_DEFAULTS_KEEP_NETWORK); the device reboots. */
PROBE_API int ProbeRestoreDefaults(int handle, unsigned int flags, int timeoutMs);

/*
 * Reads configuration record command into buffer (size bytes). *length gets
 * the record's size, also when the buffer is too small (then 0 is returned).
 * channel: -1 for the device. timeoutMs <= 0: the library's time-out.
 */
PROBE_API int ProbeGetConfig(int handle, int command, int channel, void* buffer, int size,
                             int* length, int timeoutMs, int reserved1, int reserved2);

/* Writes configuration record command; size must be the record's size. */
PROBE_API int ProbeSetConfig(int handle, int command, int channel, const void* buffer, int size,
                             int timeoutMs);

/* Writes info item's text into buffer, cut to size - 1 bytes and NUL-terminated. */
PROBE_API int ProbeGetInfoText(int handle, int item, char* buffer, int size, int* length,
                               int timeoutMs);

/* Writes the device's configuration to path (replaced whole, never half written). */
PROBE_API int ProbeExportConfig(int handle, int channel, const char* path, int reserved1,
                                int reserved2);

/*
 * Loads a configuration file written by ProbeExportConfig. The device checks
 * it and refuses anything else without a change. rebootAfter: the device
 * reboots once the configuration is loaded. A path that is not a regular file
 * (a FIFO, a folder) gives 0 at once.
 */
PROBE_API int ProbeImportConfig(int handle, const char* path, int channel, int reserved1,
                                int reserved2, int reserved3, int rebootAfter);

/* Fills a buffer of PROBE_USER_TABLE_SIZE bytes with the user table. */
PROBE_API int ProbeGetUsers(int handle, void* table, int timeoutMs);

/*
 * Changes a user: newEntry and oldEntry are PROBE_USER_ENTRY_SIZE bytes each,
 * taken from the table. For PROBE_USER_OP_CHANGE_PASSWORD the old entry holds
 * the current password and the new entry the new one.
 */
PROBE_API int ProbeModifyUser(int handle, int operation, const void* newEntry, const void* oldEntry,
                              int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif /* FW_LIBPROBE_H */
