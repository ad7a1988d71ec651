// libkxpanel: live video of a device in a panel inside a host widget.
//
// Contracts:
// - Every call but KXPanelInitialize fails with KXPANEL_ERR_INIT until the
//   library is initialised. Initialisation is counted: each KXPanelInitialize
//   needs its KXPanelInvalidate, and the last Invalidate deletes the panels
//   that are left, stopping their views.
// - A panel is a child widget of its host, filling it; create, size, start,
//   stop and delete it on the host's (GUI) thread.
// - A view connects and logs in when it is opened (so wrong credentials or a
//   missing key fail KXPanelViewOpen) and receives and decodes frames on a
//   thread of its own from KXPanelViewStart on; painting happens on the GUI
//   thread. Stopping a view ends that thread without waiting for a decode
//   under way (nothing it decodes reaches the panel after the stop returns);
//   closing it ends the connection.
// - The panel shows the newest picture only: when the GUI thread is slow,
//   older pictures are dropped, never queued. Empty frames and pictures
//   larger than any camera sends are skipped. When the device stays silent
//   for 5 s or the stream ends on its side, the last picture stays, dimmed,
//   until the device sends again.
// - A running view does not give up on its device: it keeps listening on a
//   connection that went silent, and opens the stream again (same address,
//   user, password and key) when the device ends it or stays silent for
//   10 s, after 0.5 s and then twice as long after each try that brings no
//   picture, up to 8 s, until the view is stopped. A stop cuts a try's
//   login short; nothing of a try reaches the panel after the stop.
// - FFmpeg's reports go to the KX log (KXPrintf): errors only, a few a minute.
// - The address is a trox live address ("mode=real", "idc", "ids", "ap=1");
//   a key set with KXPanelSetKey before the open is used for the login proof.
#pragma once

#define KXPANEL_API __attribute__((visibility("default")))

class QWidget;

#define KXPANEL_OK 0
#define KXPANEL_ERR_PARAM (-1)    // a NULL, unknown panel, bad view index or bad address
#define KXPANEL_ERR_CONNECT (-2)  // the device could not be reached
#define KXPANEL_ERR_LOGIN (-4)    // the device refused the user, password or key
#define KXPANEL_ERR_REFUSED (-5)  // the device declined the stream
#define KXPANEL_ERR_STATE (-8)    // the view is not open, or already open
#define KXPANEL_ERR_INIT (-9)     // the library is not initialised

// C names, so that a loader can find them in the library by name
// (KXPanelLoader.cpp).
extern "C" {

// configFile names the player settings file; a missing file means defaults.
KXPANEL_API int KXPanelInitialize(const char* configFile);
KXPANEL_API int KXPanelInvalidate();

// rows x columns views in the host; panel receives a handle that is never 0.
KXPANEL_API int KXPanelCreate(int* panel, QWidget* host, int rows, int columns, int views);
KXPANEL_API int KXPanelDelete(int panel);

KXPANEL_API int KXPanelSetKey(int panel, int view, const char* key1, const char* key2,
                              const char* key3);
KXPANEL_API int KXPanelViewOpen(int panel, int view, const char* address);
KXPANEL_API int KXPanelViewStart(int panel, int view);
// Stopping a view ends its thread and its connection (or its tries to open
// the stream again): to play again, close and open it. Stop and close of a view that is not started
// or not open succeed, so a caller may always clean up before it opens.
KXPANEL_API int KXPanelViewStop(int panel, int view);
KXPANEL_API int KXPanelViewClose(int panel, int view);
KXPANEL_API int KXPanelSetSize(int panel, int width, int height);

// Testing aids: pictures the view decoded and handed to the panel so far,
// and the size of the newest as decoded (before it is converted to the
// panel's size); -1 for an unknown panel.
KXPANEL_API long KXPanelViewFrames(int panel, int view);
KXPANEL_API int KXPanelViewPictureSize(int panel, int view, int* width, int* height);
// Testing aid: hook(context, width, height, 1) runs on a view's thread just
// before an access unit goes to the decoder (width and height as its header
// announces them), hook(..., 0) when the decoder is done with it. The hook
// may block, to hold the decoder busy. nullptr removes it.
typedef void (*KXPanelDecodeHook)(void* context, int width, int height, int begin);
KXPANEL_API void KXPanelSetDecodeHook(KXPanelDecodeHook hook, void* context);
// Testing aid: how long a running view may go without a frame before its
// picture is dimmed, in place of the 5 s (its connection is given up after
// twice as long); 0 brings the 5 s back. Views running already take it at
// their next wait.
KXPANEL_API void KXPanelSetSilenceLimit(int milliseconds);

}  // extern "C"
