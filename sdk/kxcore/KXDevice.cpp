// Device connections and control codes.

#include "KXCore.h"

extern "C" {

KXCORE_API int KXDeviceOpen(KXHANDLE* handle, const CKXUrl&, const char*, const char*) {
    if (handle) *handle = 0;
    return KXCORE_ERR_CONNECT;
}

KXCORE_API int KXDeviceClose(KXHANDLE) {
    return KXCORE_OK;
}

KXCORE_API int KXDeviceIoControl(KXHANDLE, int, void*, void*, int) {
    return KXCORE_ERR_PARAM;
}

}  // extern "C"
