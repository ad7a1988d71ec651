// KXCore: device connections and firmware upgrade sessions.
//
// Every call returns 0 for success and a negative KXCORE_ERR_* otherwise.
// Addresses are trox texts (see CKXUrl): "trox://user:password@ip:port/...",
// with every "@" of the user and the password doubled. The library reaches the device's
// TCP port on loopback or wherever the address points; it never picks an
// address of its own.
//
// Thread-safe: any thread may call any function at any time. Calls on one
// handle run one after the other; calls on different handles run at once.
// Closing a handle while another thread waits on it ends that wait with an
// error.
#pragma once

#include "KXBase.h"
#include "KXConfig.h"

#define KXCORE_API __attribute__((visibility("default")))

typedef int KXHANDLE;

#define KXCORE_OK 0
#define KXCORE_ERR_PARAM (-1)      // a NULL, unknown handle, bad address or unknown code
#define KXCORE_ERR_CONNECT (-2)    // the device could not be reached, or the connection broke
#define KXCORE_ERR_TIMEOUT (-3)    // no answer within the time-out
#define KXCORE_ERR_LOGIN (-4)      // the device refused the user, password or key
#define KXCORE_ERR_REFUSED (-5)    // the device declined the request
#define KXCORE_ERR_MALFORMED (-6)  // the device's answer did not decode
#define KXCORE_ERR_FILE (-7)       // a firmware file could not be read

// Upgrade status (KXUpgradeGetStatus).
#define KXUPGRADE_STATUS_FAILED 0
#define KXUPGRADE_STATUS_FINISHED 1
#define KXUPGRADE_STATUS_SENDING 2   // the file is on its way to the device
#define KXUPGRADE_STATUS_FLASHING 3  // the device writes it
#define KXUPGRADE_STATUS_IDLE 4      // opened, not started

// Called by an upgrade session on its own thread when its progress or status
// changes; it must not stop or close its own session. Returns 0.
typedef int (*KXUpgradeCallback)(CKXObject* observer, int progress, int status);

extern "C" {

// Opens a device connection: logs in with the address's user and password.
// key and keyAgain: the device's password key (the login proof is then made
// with it), or NULL; the first that is not NULL is used. *handle is nonzero
// on success and 0 otherwise.
KXCORE_API int KXDeviceOpen(KXHANDLE* handle, const CKXUrl& url, const char* key,
                            const char* keyAgain);
// Closes a connection; 0 and unknown handles are harmless.
KXCORE_API int KXDeviceClose(KXHANDLE handle);
// Runs control code on the connection: a get fills out (in NULL), a set sends
// in (out NULL). The objects by code: 1 CKXDeviceInfo, 49
// CKXAbilityFunctionOption, 83/84 CKXChannelSetting, 85 CKXSearchIPCInfo, 90
// CKXChannelsState, 103/104 CKXCodeCfg, 180 CKXPasswordRule, 185
// CKXFishEyeChnShow (in and out may be the same object). Fails after
// timeoutMs without an answer; the connection is then closed for good.
KXCORE_API int KXDeviceIoControl(KXHANDLE handle, int code, void* in, void* out, int timeoutMs);

// Opens an upgrade session on a connection of its own. address is the UTF-8
// trox text; the keys as for KXDeviceOpen (the first not NULL is used). The
// session's calls wait at most 10 s for each answer of the device, its login
// at most 5 s; a device that answers no sooner fails the call or the session.
KXCORE_API int KXUpgradeOpen(KXHANDLE* handle, const char* address, const char* key,
                             const char* key2, const char* key3);
// Starts sending the firmware file at path; returns once the device took the
// transfer on (the file goes on in the background). A refusal ends the
// session's upgrade (status 0). Anything but a regular file that can be read
// (a FIFO, a folder, a device) gives KXCORE_ERR_FILE at once.
KXCORE_API int KXUpgradeStart(KXHANDLE handle, const char* path);
// Attaches an observer and its callback to a started session, once the device
// agrees to be followed.
KXCORE_API int KXUpgradeAttach(KXHANDLE handle, CKXObject* observer, KXUpgradeCallback callback);
// The session's progress in percent (-1 when the device reports none).
KXCORE_API int KXUpgradeGetProgress(KXHANDLE handle);
// KXUPGRADE_STATUS_*: 2 or 3 running, 1 finished, 0 failed.
KXCORE_API int KXUpgradeGetStatus(KXHANDLE handle);
// Stops a running session (its status becomes 0, unless it finished) and
// leaves the device; harmless on an ended one.
KXCORE_API int KXUpgradeStop(KXHANDLE handle);
// Releases the session; 0 and unknown handles are harmless.
KXCORE_API int KXUpgradeClose(KXHANDLE handle);

}  // extern "C"
