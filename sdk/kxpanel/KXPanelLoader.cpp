// The program's way to KXPanel: the same calls, with libkxpanel.so (and the
// video decoders below it, some eighty libraries) loaded on the first call
// instead of at start. Only the live-video window uses it, and most runs
// never open one.
//
// Link this target (kxpanel_onuse) in place of kxpanel. When the library
// cannot be loaded, the reason goes to the KX log once and every call fails
// with KXPANEL_ERR_INIT, as before an initialisation; the testing aids give
// -1 as for an unknown panel.
#include <mutex>

#include "KXLibraryLoader.h"
#include "KXPanel.h"
#include "KXPrintf.h"

namespace {

// One pointer for each function of KXPanel.h. The signatures are written out by hand and filled in
// by name at run time, so the compiler does not compare them with the header. A changed or added
// call has to be carried through here, in Library() and in its forwarder below.
struct Calls {
    int (*initialize)(const char*) = nullptr;
    int (*invalidate)() = nullptr;
    int (*create)(int*, QWidget*, int, int, int) = nullptr;
    int (*remove)(int) = nullptr;
    int (*setKey)(int, int, const char*, const char*, const char*) = nullptr;
    int (*viewOpen)(int, int, const char*) = nullptr;
    int (*viewStart)(int, int) = nullptr;
    int (*viewStop)(int, int) = nullptr;
    int (*viewClose)(int, int) = nullptr;
    int (*setSize)(int, int, int) = nullptr;
    long (*viewFrames)(int, int) = nullptr;
    int (*viewPictureSize)(int, int, int*, int*) = nullptr;
    void (*setDecodeHook)(KXPanelDecodeHook, void*) = nullptr;
    void (*setSilenceLimit)(int) = nullptr;
    // True only when the library opened and all fourteen pointers were found. The forwarders test
    // this flag and not their own pointer, so they need no null check of their own.
    bool loaded = false;
};

// Hands out the one table, filled by whichever thread asks first. Threads that arrive meanwhile
// wait in call_once, so none sees a half-filled table; afterwards it is only read and needs no
// lock.
const Calls& Library() {
    static Calls calls;
    static std::once_flag once;
    // A failed load returns from the lambda normally, which also counts as done: it is not tried
    // again for as long as the process runs.
    std::call_once(once, [] {
        // The handle is not kept, and nothing here closes the library: the pointers below must
        // stay valid until the process ends.
        void* library = kxlib::OpenOrLog("KXPanel", "libkxpanel.so");
        if (!library) return;
        kxlib::Bind(library, "KXPanelInitialize", calls.initialize);
        kxlib::Bind(library, "KXPanelInvalidate", calls.invalidate);
        kxlib::Bind(library, "KXPanelCreate", calls.create);
        kxlib::Bind(library, "KXPanelDelete", calls.remove);
        kxlib::Bind(library, "KXPanelSetKey", calls.setKey);
        kxlib::Bind(library, "KXPanelViewOpen", calls.viewOpen);
        kxlib::Bind(library, "KXPanelViewStart", calls.viewStart);
        kxlib::Bind(library, "KXPanelViewStop", calls.viewStop);
        kxlib::Bind(library, "KXPanelViewClose", calls.viewClose);
        kxlib::Bind(library, "KXPanelSetSize", calls.setSize);
        kxlib::Bind(library, "KXPanelViewFrames", calls.viewFrames);
        kxlib::Bind(library, "KXPanelViewPictureSize", calls.viewPictureSize);
        kxlib::Bind(library, "KXPanelSetDecodeHook", calls.setDecodeHook);
        kxlib::Bind(library, "KXPanelSetSilenceLimit", calls.setSilenceLimit);
        // One missing name turns every call off: with thirteen of the fourteen found, loaded stays
        // false and not even the thirteen are used.
        calls.loaded = calls.initialize && calls.invalidate && calls.create && calls.remove &&
                       calls.setKey && calls.viewOpen && calls.viewStart && calls.viewStop &&
                       calls.viewClose && calls.setSize && calls.viewFrames &&
                       calls.viewPictureSize && calls.setDecodeHook && calls.setSilenceLimit;
        if (!calls.loaded) KXPrintf("KXPanel: libkxpanel.so lacks calls this program needs");
    });
    return calls;
}

}  // namespace

extern "C" {

int KXPanelInitialize(const char* configFile) {
    const Calls& calls = Library();
    return calls.loaded ? calls.initialize(configFile) : KXPANEL_ERR_INIT;
}

// Like the other forwarders, this loads the library if it happens to be the first call made, even
// though there is nothing to invalidate yet.
int KXPanelInvalidate() {
    const Calls& calls = Library();
    return calls.loaded ? calls.invalidate() : KXPANEL_ERR_INIT;
}

int KXPanelCreate(int* panel, QWidget* host, int rows, int columns, int views) {
    const Calls& calls = Library();
    return calls.loaded ? calls.create(panel, host, rows, columns, views) : KXPANEL_ERR_INIT;
}

int KXPanelDelete(int panel) {
    const Calls& calls = Library();
    return calls.loaded ? calls.remove(panel) : KXPANEL_ERR_INIT;
}

int KXPanelSetKey(int panel, int view, const char* key1, const char* key2, const char* key3) {
    const Calls& calls = Library();
    return calls.loaded ? calls.setKey(panel, view, key1, key2, key3) : KXPANEL_ERR_INIT;
}

int KXPanelViewOpen(int panel, int view, const char* address) {
    const Calls& calls = Library();
    return calls.loaded ? calls.viewOpen(panel, view, address) : KXPANEL_ERR_INIT;
}

int KXPanelViewStart(int panel, int view) {
    const Calls& calls = Library();
    return calls.loaded ? calls.viewStart(panel, view) : KXPANEL_ERR_INIT;
}

int KXPanelViewStop(int panel, int view) {
    const Calls& calls = Library();
    return calls.loaded ? calls.viewStop(panel, view) : KXPANEL_ERR_INIT;
}

int KXPanelViewClose(int panel, int view) {
    const Calls& calls = Library();
    return calls.loaded ? calls.viewClose(panel, view) : KXPANEL_ERR_INIT;
}

int KXPanelSetSize(int panel, int width, int height) {
    const Calls& calls = Library();
    return calls.loaded ? calls.setSize(panel, width, height) : KXPANEL_ERR_INIT;
}

// Zero is a possible count of pictures, so a missing library has to answer with a negative number.
long KXPanelViewFrames(int panel, int view) {
    const Calls& calls = Library();
    return calls.loaded ? calls.viewFrames(panel, view) : -1;
}

// Without the library, width and height are not written; look at the result before reading them.
int KXPanelViewPictureSize(int panel, int view, int* width, int* height) {
    const Calls& calls = Library();
    return calls.loaded ? calls.viewPictureSize(panel, view, width, height) : -1;
}

// There is no result to report through: without the library the hook is dropped, not kept for
// later.
void KXPanelSetDecodeHook(KXPanelDecodeHook hook, void* context) {
    const Calls& calls = Library();
    if (calls.loaded) calls.setDecodeHook(hook, context);
}

void KXPanelSetSilenceLimit(int milliseconds) {
    const Calls& calls = Library();
    if (calls.loaded) calls.setSilenceLimit(milliseconds);
}

}  // extern "C"
