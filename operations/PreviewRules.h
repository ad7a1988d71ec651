// The rules of the live-video window, without widgets: the view address and
// the title of a stream, where the launcher puts the window, where each
// control goes, the maximise/restore bookkeeping, and what each way out of
// the window does to the view.
//
// Rectangles are QRects in screen pixels (window rectangles) or client pixels
// (the layout); their right and bottom edges follow QRect's convention.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>
#include <string>

namespace preview {

// Stream types as the device list hands them over.
constexpr int kMainStreamType = 2;
constexpr int kSubStreamType = 3;
// Height of the dark title band above the video.
constexpr int kTitleBandHeight = 50;

// The stream number in the view address: 2 for the sub stream, 1 otherwise.
int StreamNumber(int streamType);
// The language key of the title's stream text, or nullptr (no text) for a
// stream type that is neither main nor sub.
const char* StreamTextKey(int streamType);

// The live address of a device's stream. Every "@" in the password is
// doubled so that the address still splits at its last "@"; an empty
// password leaves the colon and the password out. Texts are narrow as given.
std::string ViewAddress(const std::string& user, const std::string& password, const std::string& ip,
                        int tcpPort, int streamType);
// The address to open: without a password key from the device the address
// says so ("/ap=1"), and the view logs in without one.
std::string AddressForKey(const std::string& address, const std::string& key);

// The window rectangle of a new live-video window over the main window's:
// 30 pixels in from the left and right, 20 from the top, 15 from the bottom.
QRect LauncherRect(const QRect& mainWindow);

// Where the controls go in a client area of size client (origin 0,0); logo
// is the size of the page logo, or empty for none (laid out as 32 x 32).
struct Layout {
    QRect video, close, maximise, minimise, logo, title;
};
Layout LayoutFor(const QSize& client, const QSize& logo);

// The maximise toggle's bookkeeping. The window starts unmaximised at the
// launcher's rectangle; Toggle returns the rectangle the window moves to, or
// nothing when it stays (a maximise without a work area to fill).
class MaximiseState {
public:
    explicit MaximiseState(const QRect& windowRect) : m_window(windowRect) {}

    // current: where the window is now on the screen; workArea: the work area
    // of the monitor under the cursor, when it could be read.
    std::optional<QRect> Toggle(const QRect& current, const std::optional<QRect>& workArea);

    bool Maximised() const { return m_maximised; }
    const QRect& WindowRect() const { return m_window; }
    const QRect& SavedRect() const { return m_saved; }

private:
    QRect m_window;
    QRect m_saved;
    bool m_maximised = false;
};

// The ways a live-video window can be left, and what each does. A view that
// outlives its window keeps a thread decoding and the device streaming for
// nobody, so every way that ends the window takes the view down with it.
enum class WayOut {
    CloseButton,      // the window's own close button
    SystemClose,      // the window manager, or the program closing its windows
    EnterOrEscape,    // keys that would end a plain dialog
    LanguageChanged,  // the program's language changed while the window was open
    Destroyed,        // the window object goes without having been ended
};

struct ExitPlan {
    bool endsWindow = false;  // the modal run ends
    int result = 0;           // the run's result when it ends (IDOK or IDCANCEL)
    bool stopsView = false;   // stop and close the view, delete the panel
};
ExitPlan PlanFor(WayOut way);

}  // namespace preview
