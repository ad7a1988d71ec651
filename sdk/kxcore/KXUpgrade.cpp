// Firmware upgrade sessions.

#include "KXCore.h"

extern "C" {

KXCORE_API int KXUpgradeOpen(KXHANDLE* handle, const char*, const char*, const char*,
                             const char*) {
    if (handle) *handle = 0;
    return KXCORE_ERR_CONNECT;
}

KXCORE_API int KXUpgradeStart(KXHANDLE, const char*) {
    return KXCORE_ERR_PARAM;
}

KXCORE_API int KXUpgradeAttach(KXHANDLE, CKXObject*, KXUpgradeCallback) {
    return KXCORE_ERR_PARAM;
}

KXCORE_API int KXUpgradeGetProgress(KXHANDLE) {
    return 0;
}

KXCORE_API int KXUpgradeGetStatus(KXHANDLE) {
    return KXUPGRADE_STATUS_FAILED;
}

KXCORE_API int KXUpgradeStop(KXHANDLE) {
    return KXCORE_OK;
}

KXCORE_API int KXUpgradeClose(KXHANDLE) {
    return KXCORE_OK;
}

}  // extern "C"
