// The program's way to KXCore: the same calls, with libkxcore.so loaded on the
// first of them instead of at start. Only the batch page's operations, the
// stream settings and a recorder's channels use it, and a run that only
// searches never does.
//
// Link this target (kxcore_onuse) in place of kxcore. When the library cannot
// be loaded, every call fails as a device that cannot be reached
// (KXCORE_ERR_CONNECT, with a zero handle from the opens); the closes and the
// stop are harmless as on an unknown handle.
#include <mutex>

#include "KXCore.h"
#include "KXLibraryLoader.h"

namespace {

struct Calls {
    int (*deviceOpen)(KXHANDLE*, const CKXUrl&, const char*, const char*) = nullptr;
    int (*deviceClose)(KXHANDLE) = nullptr;
    int (*ioControl)(KXHANDLE, int, void*, void*, int) = nullptr;
    int (*upgradeOpen)(KXHANDLE*, const char*, const char*, const char*, const char*) = nullptr;
    int (*upgradeStart)(KXHANDLE, const char*) = nullptr;
    int (*upgradeAttach)(KXHANDLE, CKXObject*, KXUpgradeCallback) = nullptr;
    int (*upgradeProgress)(KXHANDLE) = nullptr;
    int (*upgradeStatus)(KXHANDLE) = nullptr;
    int (*upgradeStop)(KXHANDLE) = nullptr;
    int (*upgradeClose)(KXHANDLE) = nullptr;
    bool loaded = false;
};

const Calls& Library() {
    static Calls calls;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = kxlib::OpenOrLog("KXCore", "libkxcore.so");
        if (!library) return;
        kxlib::Bind(library, "KXDeviceOpen", calls.deviceOpen);
        kxlib::Bind(library, "KXDeviceClose", calls.deviceClose);
        kxlib::Bind(library, "KXDeviceIoControl", calls.ioControl);
        kxlib::Bind(library, "KXUpgradeOpen", calls.upgradeOpen);
        kxlib::Bind(library, "KXUpgradeStart", calls.upgradeStart);
        kxlib::Bind(library, "KXUpgradeAttach", calls.upgradeAttach);
        kxlib::Bind(library, "KXUpgradeGetProgress", calls.upgradeProgress);
        kxlib::Bind(library, "KXUpgradeGetStatus", calls.upgradeStatus);
        kxlib::Bind(library, "KXUpgradeStop", calls.upgradeStop);
        kxlib::Bind(library, "KXUpgradeClose", calls.upgradeClose);
        calls.loaded = calls.deviceOpen && calls.deviceClose && calls.ioControl &&
                       calls.upgradeOpen && calls.upgradeStart && calls.upgradeAttach &&
                       calls.upgradeProgress && calls.upgradeStatus && calls.upgradeStop &&
                       calls.upgradeClose;
    });
    return calls;
}

}  // namespace

extern "C" {

int KXDeviceOpen(KXHANDLE* handle, const CKXUrl& url, const char* key, const char* keyAgain) {
    const Calls& calls = Library();
    if (!calls.loaded) {
        if (handle) *handle = 0;
        return KXCORE_ERR_CONNECT;
    }
    return calls.deviceOpen(handle, url, key, keyAgain);
}

int KXDeviceClose(KXHANDLE handle) {
    if (!handle) return KXCORE_OK;
    const Calls& calls = Library();
    return calls.loaded ? calls.deviceClose(handle) : KXCORE_OK;
}

int KXDeviceIoControl(KXHANDLE handle, int code, void* in, void* out, int timeoutMs) {
    const Calls& calls = Library();
    return calls.loaded ? calls.ioControl(handle, code, in, out, timeoutMs) : KXCORE_ERR_CONNECT;
}

int KXUpgradeOpen(KXHANDLE* handle, const char* address, const char* key, const char* key2,
                  const char* key3) {
    const Calls& calls = Library();
    if (!calls.loaded) {
        if (handle) *handle = 0;
        return KXCORE_ERR_CONNECT;
    }
    return calls.upgradeOpen(handle, address, key, key2, key3);
}

int KXUpgradeStart(KXHANDLE handle, const char* path) {
    const Calls& calls = Library();
    return calls.loaded ? calls.upgradeStart(handle, path) : KXCORE_ERR_CONNECT;
}

int KXUpgradeAttach(KXHANDLE handle, CKXObject* observer, KXUpgradeCallback callback) {
    const Calls& calls = Library();
    return calls.loaded ? calls.upgradeAttach(handle, observer, callback) : KXCORE_ERR_CONNECT;
}

int KXUpgradeGetProgress(KXHANDLE handle) {
    const Calls& calls = Library();
    return calls.loaded ? calls.upgradeProgress(handle) : -1;
}

int KXUpgradeGetStatus(KXHANDLE handle) {
    const Calls& calls = Library();
    return calls.loaded ? calls.upgradeStatus(handle) : KXUPGRADE_STATUS_FAILED;
}

int KXUpgradeStop(KXHANDLE handle) {
    if (!handle) return KXCORE_OK;
    const Calls& calls = Library();
    return calls.loaded ? calls.upgradeStop(handle) : KXCORE_OK;
}

int KXUpgradeClose(KXHANDLE handle) {
    if (!handle) return KXCORE_OK;
    const Calls& calls = Library();
    return calls.loaded ? calls.upgradeClose(handle) : KXCORE_OK;
}

}  // extern "C"
