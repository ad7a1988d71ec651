// The program's way to KXNetCGI: the same calls, with libkxnetcgi.so
// (and the HTTP stack below it, some thirty libraries) loaded on the first
// call instead of at start. Only the password-key probe and a recorder's
// bandwidth use it, and many runs never do either.
//
// Link this target (kxnetcgi_onuse) in place of kxnetcgi. When the library
// cannot be loaded, every call fails as a device that cannot be reached:
// KXCGIConfigCreate returns -1 with a null handle, the others 400.
#include <mutex>

#include "KXLibraryLoader.h"
#include "KXNetCGI.h"

namespace {

struct Calls {
    int (*create)(KXCGI_HANDLE*, const char*) = nullptr;
    int (*getKey)(KXCGI_HANDLE, char*, int) = nullptr;
    int (*getBandwidth)(KXCGI_HANDLE, char*) = nullptr;
    int (*abort)(KXCGI_HANDLE) = nullptr;
    int (*remove)(KXCGI_HANDLE) = nullptr;
    bool loaded = false;
};

const Calls& Library() {
    static Calls calls;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = kxlib::OpenOrLog("KXNetCGI", "libkxnetcgi.so");
        if (!library) return;
        kxlib::Bind(library, "KXCGIConfigCreate", calls.create);
        kxlib::Bind(library, "KXCGIConfigGetKey", calls.getKey);
        kxlib::Bind(library, "KXCGIConfigGetBandwidth", calls.getBandwidth);
        kxlib::Bind(library, "KXCGIConfigAbort", calls.abort);
        kxlib::Bind(library, "KXCGIConfigDelete", calls.remove);
        calls.loaded =
            calls.create && calls.getKey && calls.getBandwidth && calls.abort && calls.remove;
    });
    return calls;
}

constexpr int kNotServed = 400;

}  // namespace

extern "C" {

int KXCGIConfigCreate(KXCGI_HANDLE* handle, const char* address) {
    const Calls& calls = Library();
    if (!calls.loaded) {
        if (handle) *handle = nullptr;
        return -1;
    }
    return calls.create(handle, address);
}

int KXCGIConfigGetKey(KXCGI_HANDLE handle, char* buffer, int size) {
    const Calls& calls = Library();
    return calls.loaded ? calls.getKey(handle, buffer, size) : kNotServed;
}

int KXCGIConfigGetBandwidth(KXCGI_HANDLE handle, char* texts) {
    const Calls& calls = Library();
    return calls.loaded ? calls.getBandwidth(handle, texts) : kNotServed;
}

int KXCGIConfigAbort(KXCGI_HANDLE handle) {
    if (!handle) return 0;
    const Calls& calls = Library();
    return calls.loaded ? calls.abort(handle) : 0;
}

int KXCGIConfigDelete(KXCGI_HANDLE handle) {
    if (!handle) return 0;
    const Calls& calls = Library();
    return calls.loaded ? calls.remove(handle) : 0;
}

}  // extern "C"
