// Opening a device library on first use instead of at start, for the loaders
// that stand in for a library's calls until the first of them
// (KXNetCGILoader.cpp, KXPanelLoader.cpp).
//
// The device libraries are installed together, so the library is looked for
// beside KXBase, which the program has loaded already; the program's run path
// is the fall-back. The run path alone is not enough: a run-time that wraps
// dlopen (AddressSanitizer's does) makes the lookup use the wrapper's run path
// instead of the program's.
//
// The library is opened RTLD_LOCAL, so the program's loader, which defines
// the same names, stays what the rest of the program calls; dlsym on the
// returned handle finds the library's own definitions.
#pragma once

#include <dlfcn.h>

#include <string>

#include "KXPrintf.h"
#include "KXUrl.h"

namespace kxlib {

// The handle of fileName (e.g. "libkxpanel.so"), or null with *error set to
// what the last attempt reported.
inline void* OpenBesideKXBase(const char* fileName, std::string* error) {
    void* library = nullptr;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CKXUrl::DoubleAts), &info) && info.dli_fname) {
        const std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            library = dlopen((path.substr(0, slash + 1) + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!library) library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* text = dlerror();
        *error = text ? text : "not found";
    }
    return library;
}

// OpenBesideKXBase for a loader's first call: a library that cannot be
// opened is written to the KX log, once per loader, under the loader's name.
inline void* OpenOrLog(const char* loader, const char* fileName) {
    std::string error;
    void* library = OpenBesideKXBase(fileName, &error);
    if (!library) KXPrintf("%s: cannot load %s: %s", loader, fileName, error.c_str());
    return library;
}

// Binds out to the library's own definition of name (null when missing).
template <typename F>
void Bind(void* library, const char* name, F*& out) {
    out = reinterpret_cast<F*>(dlsym(library, name));
}

}  // namespace kxlib
