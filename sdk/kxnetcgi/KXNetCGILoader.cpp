// The program's way to KXNetCGI: the same four calls, with libkxnetcgi.so
// (and the HTTP stack below it, some thirty libraries) loaded on the first
// call instead of at start. Only the password-key probe and a recorder's
// bandwidth use it, and many runs never do either.
//
// Link this target (kxnetcgi_onuse) in place of kxnetcgi. When the library
// cannot be loaded, every call fails as a device that cannot be reached:
// KXCGIConfigCreate returns -1 with a null handle, the others 400.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "KXNetCGI.h"
#include "KXUrl.h"

namespace {

struct Calls {
    int (*create)(KXCGI_HANDLE*, const char*) = nullptr;
    int (*getKey)(KXCGI_HANDLE, char*, int) = nullptr;
    int (*getBandwidth)(KXCGI_HANDLE, char*) = nullptr;
    int (*remove)(KXCGI_HANDLE) = nullptr;
    bool loaded = false;
};

template <typename F>
void Bind(void* library, const char* name, F*& out) {
    out = reinterpret_cast<F*>(dlsym(library, name));
}

// The device libraries are installed together: KXNetCGI is looked for beside
// KXBase, which the program has loaded already. The run path alone is not
// enough: a run-time that wraps dlopen (AddressSanitizer's does) makes the
// lookup use the wrapper's run path instead of the program's.
std::string BesideKXBase() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CKXUrl::DoubleAts), &info) && info.dli_fname) {
        const std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash + 1) + "libkxnetcgi.so";
    }
    return std::string();
}

const Calls& Library() {
    static Calls calls;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string beside = BesideKXBase();
        void* library =
            beside.empty() ? nullptr : dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Otherwise through the program's own run path.
        if (!library) library = dlopen("libkxnetcgi.so", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        // dlsym on the library's handle finds the library's own definitions,
        // not the ones below, which the program holds under the same names.
        Bind(library, "KXCGIConfigCreate", calls.create);
        Bind(library, "KXCGIConfigGetKey", calls.getKey);
        Bind(library, "KXCGIConfigGetBandwidth", calls.getBandwidth);
        Bind(library, "KXCGIConfigDelete", calls.remove);
        calls.loaded = calls.create && calls.getKey && calls.getBandwidth && calls.remove;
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

int KXCGIConfigDelete(KXCGI_HANDLE handle) {
    if (!handle) return 0;
    const Calls& calls = Library();
    return calls.loaded ? calls.remove(handle) : 0;
}

}  // extern "C"
